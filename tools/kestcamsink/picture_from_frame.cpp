#include "tools/kestcamsink/picture_from_frame.h"

#include <iterator>

namespace velmora::kest::camera::camsink {
namespace {

struct FormatPair {
    GstVideoFormat gstreamer;
    KestProducerPixelFormat producer;
};

// The padding byte of BGRx and RGBx travels as alpha: the camera's consumers read its
// RGB32 and BGRx samples as opaque, and the SDK scales every channel alike.
constexpr FormatPair kFormats[] = {
    {GST_VIDEO_FORMAT_BGRA, KEST_PRODUCER_FORMAT_BGRA},
    {GST_VIDEO_FORMAT_BGRx, KEST_PRODUCER_FORMAT_BGRA},
    {GST_VIDEO_FORMAT_RGBA, KEST_PRODUCER_FORMAT_RGBA},
    {GST_VIDEO_FORMAT_RGBx, KEST_PRODUCER_FORMAT_RGBA},
    {GST_VIDEO_FORMAT_RGB, KEST_PRODUCER_FORMAT_RGB24},
    {GST_VIDEO_FORMAT_BGR, KEST_PRODUCER_FORMAT_BGR24},
    {GST_VIDEO_FORMAT_GRAY8, KEST_PRODUCER_FORMAT_GRAY8},
    {GST_VIDEO_FORMAT_I420, KEST_PRODUCER_FORMAT_I420},
    {GST_VIDEO_FORMAT_NV12, KEST_PRODUCER_FORMAT_NV12},
    {GST_VIDEO_FORMAT_YUY2, KEST_PRODUCER_FORMAT_YUY2},
    {GST_VIDEO_FORMAT_UYVY, KEST_PRODUCER_FORMAT_UYVY},
    {GST_VIDEO_FORMAT_Y42B, KEST_PRODUCER_FORMAT_I422},
    {GST_VIDEO_FORMAT_Y444, KEST_PRODUCER_FORMAT_I444},
};

// The SDK knows two matrices: FCC's is BT.601's to within rounding, and SMPTE 240M's and
// BT.2020's lie nearer BT.709's, which is also what a picture without colorimetry is taken as.
std::int32_t MatrixOf(const GstVideoColorimetry& colorimetry) {
    switch (colorimetry.matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT601:
        case GST_VIDEO_COLOR_MATRIX_FCC:
            return KEST_PRODUCER_MATRIX_BT601;
        default:
            return KEST_PRODUCER_MATRIX_BT709;
    }
}

}  // namespace

std::int32_t ProducerFormatOf(GstVideoFormat format) {
    for (const FormatPair& pair : kFormats)
        if (pair.gstreamer == format)
            return pair.producer;
    return 0;
}

const char* AcceptedFormats() {
    return "{ BGRA, BGRx, RGBA, RGBx, RGB, BGR, GRAY8, I420, NV12, YUY2, UYVY, Y42B, Y444 }";
}

KestProducerPicture PictureOf(const GstVideoFrame& frame) {
    KestProducerPicture picture{};
    picture.width = static_cast<std::uint32_t>(GST_VIDEO_FRAME_WIDTH(&frame));
    picture.height = static_cast<std::uint32_t>(GST_VIDEO_FRAME_HEIGHT(&frame));
    picture.format = ProducerFormatOf(GST_VIDEO_FRAME_FORMAT(&frame));
    if (GST_VIDEO_INFO_IS_YUV(&frame.info) && !GST_VIDEO_INFO_IS_GRAY(&frame.info)) {
        picture.matrix = MatrixOf(frame.info.colorimetry);
        picture.range = frame.info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255
                            ? KEST_PRODUCER_RANGE_FULL
                            : KEST_PRODUCER_RANGE_LIMITED;
    }
    const guint planes = GST_VIDEO_FRAME_N_PLANES(&frame);
    for (guint plane = 0; plane < planes && plane < std::size(picture.planes); ++plane) {
        picture.planes[plane] = GST_VIDEO_FRAME_PLANE_DATA(&frame, plane);
        // A negative stride becomes one the SDK refuses as spanning too much.
        picture.strides[plane] =
            static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane));
    }
    return picture;
}

}  // namespace velmora::kest::camera::camsink
