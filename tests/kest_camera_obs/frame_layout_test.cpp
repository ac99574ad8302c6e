// What the output asks OBS for and how it reads the frames, for every video format and colour
// space OBS can send: formats the SDK reads at 8 bits are taken as they come (an alpha plane
// left unread), the rest converted by OBS to NV12 of the same size and colours.
#include "tools/kest_camera_obs/frame_layout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora::kest::camera::obs {
namespace {

// One row of the table below. The first three fields are put into the video_output_info that OBS
// would send, the next two are expected in the layout's conversion and the last three in its
// picture. There is no asked range, because the conversion is expected to keep the range that was
// sent.
struct LayoutCase {
    video_format sent;
    video_colorspace space;
    video_range_type range;
    video_format asked;
    video_colorspace askedSpace;
    KestProducerPixelFormat read;
    KestProducerYuvMatrix matrix;
    KestProducerYuvRange readRange;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing row; without it
// the row would be printed as raw bytes. The colour space and range come out as their enum
// numbers.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << get_video_format_name(c.sent) << " in space " << c.space << ", range " << c.range;
}

class FrameLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

// Runs once for each row. The size is the same in every row and has to come back unchanged in both
// halves of the layout, since a conversion may change the format and the colour space but not the
// dimensions.
TEST_P(FrameLayoutCases, AsksForAndReadsTheFormat) {
    const LayoutCase& c = GetParam();
    video_output_info video{};
    video.format = c.sent;
    video.width = 1280;
    video.height = 720;
    video.colorspace = c.space;
    video.range = c.range;
    const FrameLayout layout = LayoutFor(video);
    EXPECT_EQ(layout.conversion.format, c.asked) << get_video_format_name(c.sent);
    EXPECT_EQ(layout.conversion.width, 1280u);
    EXPECT_EQ(layout.conversion.height, 720u);
    EXPECT_EQ(layout.conversion.colorspace, c.askedSpace);
    // Compared with the range that was sent: a row that changes format, such as P010 in full range
    // to NV12, still has to ask for full range.
    EXPECT_EQ(layout.conversion.range, c.range);
    EXPECT_EQ(layout.picture.format, c.read);
    EXPECT_EQ(layout.picture.width, 1280u);
    EXPECT_EQ(layout.picture.height, 720u);
    EXPECT_EQ(layout.picture.matrix, c.matrix);
    EXPECT_EQ(layout.picture.range, c.readRange);
}

// Short names that keep the rows of the table readable; they stand for the range sent and asked
// for, while the expected SDK range is spelled out in each row.
constexpr auto L = VIDEO_RANGE_PARTIAL;
constexpr auto F = VIDEO_RANGE_FULL;

// A row whose sent and asked formats are equal is one OBS need not convert. The format read may
// still differ from it: I40A is asked for as I40A but read as I420, and BGRX is read as BGRA. The
// BT.601 matrix is expected just where the space asked for is VIDEO_CS_601; the sRGB and default
// spaces expect BT.709. A P010 frame in the PQ space shows both changes at once: NV12 is asked
// for, and VIDEO_CS_709 with it.
INSTANTIATE_TEST_SUITE_P(
    Obs, FrameLayoutCases,
    ::testing::Values(
        LayoutCase{VIDEO_FORMAT_NV12, VIDEO_CS_709, L, VIDEO_FORMAT_NV12, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_I420, VIDEO_CS_601, F, VIDEO_FORMAT_I420, VIDEO_CS_601,
                   KEST_PRODUCER_FORMAT_I420, KEST_PRODUCER_MATRIX_BT601, KEST_PRODUCER_RANGE_FULL},
        LayoutCase{VIDEO_FORMAT_I40A, VIDEO_CS_709, L, VIDEO_FORMAT_I40A, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_I420, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_I42A, VIDEO_CS_SRGB, L, VIDEO_FORMAT_I42A, VIDEO_CS_SRGB,
                   KEST_PRODUCER_FORMAT_I422, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_YUVA, VIDEO_CS_DEFAULT, F, VIDEO_FORMAT_YUVA, VIDEO_CS_DEFAULT,
                   KEST_PRODUCER_FORMAT_I444, KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_FULL},
        LayoutCase{VIDEO_FORMAT_YUY2, VIDEO_CS_709, L, VIDEO_FORMAT_YUY2, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_YUY2, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_UYVY, VIDEO_CS_601, L, VIDEO_FORMAT_UYVY, VIDEO_CS_601,
                   KEST_PRODUCER_FORMAT_UYVY, KEST_PRODUCER_MATRIX_BT601,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_Y800, VIDEO_CS_709, F, VIDEO_FORMAT_Y800, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_I400, KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_FULL},
        LayoutCase{VIDEO_FORMAT_RGBA, VIDEO_CS_SRGB, F, VIDEO_FORMAT_RGBA, VIDEO_CS_SRGB,
                   KEST_PRODUCER_FORMAT_RGBA, KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_FULL},
        LayoutCase{VIDEO_FORMAT_BGRX, VIDEO_CS_SRGB, F, VIDEO_FORMAT_BGRX, VIDEO_CS_SRGB,
                   KEST_PRODUCER_FORMAT_BGRA, KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_FULL},
        LayoutCase{VIDEO_FORMAT_BGR3, VIDEO_CS_SRGB, F, VIDEO_FORMAT_BGR3, VIDEO_CS_SRGB,
                   KEST_PRODUCER_FORMAT_BGR24, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_FULL},
        // No 8-bit reading in the SDK: OBS converts, to SDR BT.709 where it sent HDR.
        LayoutCase{VIDEO_FORMAT_I010, VIDEO_CS_601, L, VIDEO_FORMAT_NV12, VIDEO_CS_601,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT601,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_P010, VIDEO_CS_2100_PQ, L, VIDEO_FORMAT_NV12, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_P010, VIDEO_CS_2100_HLG, F, VIDEO_FORMAT_NV12, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_FULL},
        LayoutCase{VIDEO_FORMAT_AYUV, VIDEO_CS_709, L, VIDEO_FORMAT_NV12, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_YVYU, VIDEO_CS_709, L, VIDEO_FORMAT_NV12, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED},
        LayoutCase{VIDEO_FORMAT_I412, VIDEO_CS_709, F, VIDEO_FORMAT_NV12, VIDEO_CS_709,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_FULL}));

// Checks the step after LayoutFor: PictureOf joins the layout's format with the plane pointers and
// line sizes of one frame. The colour space and range stay zero here, as only the format, planes
// and strides are compared.
TEST(FrameLayout, PicturesTakeTheFramesPlanesAndStrides) {
    video_output_info video{};
    video.format = VIDEO_FORMAT_I420;
    video.width = 64;
    video.height = 32;
    const FrameLayout layout = LayoutFor(video);
    // I420 halves the chroma planes in both directions, so a 64 by 32 picture has 32 by 16 bytes
    // of U and of V. The expectations compare only the addresses, so the contents are left unset.
    std::uint8_t y[64 * 32], u[32 * 16], v[32 * 16];
    video_data frame{};
    frame.data[0] = y;
    frame.data[1] = u;
    frame.data[2] = v;
    frame.linesize[0] = 64;
    frame.linesize[1] = 32;
    frame.linesize[2] = 32;
    const KestProducerPicture picture = PictureOf(layout, frame);
    EXPECT_EQ(picture.planes[0], y);
    EXPECT_EQ(picture.planes[1], u);
    EXPECT_EQ(picture.planes[2], v);
    // Strides are bytes per row and have to be taken plane by plane: 64 for luma, 32 for each
    // chroma plane.
    EXPECT_EQ(picture.strides[0], 64u);
    EXPECT_EQ(picture.strides[1], 32u);
    EXPECT_EQ(picture.strides[2], 32u);
    EXPECT_EQ(picture.format, KEST_PRODUCER_FORMAT_I420);
}

}  // namespace
}  // namespace velmora::kest::camera::obs
