// kest-pipewire's deciding parts in-process: its command line, the row copy into PipeWire's
// buffers, the match of a negotiated format to the camera's types, and the line a user reads
// when no daemon answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <spa/param/video/format-utils.h>

#include "tools/kest_pipewire/camera_claim.h"
#include "tools/kest_pipewire/frame_copy.h"
#include "tools/kest_pipewire/pipewire_options.h"
#include "tools/kest_pipewire/remote_location.h"
#include "tools/kest_pipewire/video_formats.h"

namespace velmora::kest::camera::pipewire {
namespace {

// Each row pairs the arguments with the whole set of options they should leave behind, so a row
// also proves that the options it does not mention keep their defaults: the name "Kest Camera", an
// empty library path and the three flags off.
TEST(PipeWireOptionsTest, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        std::string name, library;
        bool listFormats, help, version;
    };
    // The row with --help followed by --bogus must parse, although --bogus alone is refused in
    // RefusedCommandLinesNameTheOption: once help is asked for, what follows it no longer turns
    // the command line into an error. The library row shows that a value and a flag can be
    // combined and that the name keeps its default.
    const Case cases[] = {
        {{}, "Kest Camera", "", false, false, false},
        {{"--name", "Desk Camera"}, "Desk Camera", "", false, false, false},
        {{"--library", "/opt/kest/libKestCamera.so", "--list-formats"},
         "Kest Camera",
         "/opt/kest/libKestCamera.so",
         true,
         false,
         false},
        {{"--help", "--bogus"}, "Kest Camera", "", false, true, false},
        {{"-h"}, "Kest Camera", "", false, true, false},
        {{"--version"}, "Kest Camera", "", false, false, true},
    };
    for (const Case& c : cases) {
        // Fresh options for each row: a flag or name set by one command line would otherwise still
        // be there when the next is checked against the defaults.
        PipeWireOptions options;
        std::string error;
        // A refusal ends the whole test here, with the parser's own message, since comparing the
        // fields of a command line that did not parse would say nothing.
        ASSERT_TRUE(ParsePipeWireOptions(c.arguments, options, error)) << error;
        EXPECT_EQ(options.name, c.name);
        EXPECT_EQ(options.libraryPath, c.library);
        EXPECT_EQ(options.listFormats, c.listFormats);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
    }
}

// The camera's number chooses its default name and its node's name; --name still wins.
TEST(PipeWireOptionsTest, CameraNumbersNameTheNodeAndItsDescription) {
    struct Case {
        std::vector<std::string> arguments;
        std::uint32_t camera;
        std::string name, nodeName;
    };
    // Camera 1 carries no number in either name, whether chosen or by default; from 2 on both get
    // one, as in "Kest Camera 2" and kest-camera-2. The last two rows give --name and --camera in
    // both orders: a default name derived from the number must not overwrite a name that was read
    // before it. --name leaves the node's name alone.
    const Case cases[] = {
        {{}, 1, "Kest Camera", "kest-camera"},
        {{"--camera", "1"}, 1, "Kest Camera", "kest-camera"},
        {{"--camera", "2"}, 2, "Kest Camera 2", "kest-camera-2"},
        {{"--camera", "8", "--name", "Studio"}, 8, "Studio", "kest-camera-8"},
        {{"--name", "Studio", "--camera", "3"}, 3, "Studio", "kest-camera-3"},
    };
    for (const Case& c : cases) {
        PipeWireOptions options;
        std::string error;
        ASSERT_TRUE(ParsePipeWireOptions(c.arguments, options, error)) << error;
        EXPECT_EQ(options.camera, c.camera);
        EXPECT_EQ(options.name, c.name);
        EXPECT_EQ(NodeNameOf(options.camera), c.nodeName);
    }
}

// The messages are compared whole, so a change of wording in the parser has to be made here too.
TEST(PipeWireOptionsTest, RefusedCommandLinesNameTheOption) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // A missing value and an empty one are different errors: --name at the end of the line "needs
    // a value", while --name with '' is told that its text must not be empty. 0 and 9 lie just
    // outside the range of cameras; 8, the upper end, is accepted in the test above.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--name"}, "--name needs a value"},
        {{"--library"}, "--library needs a value"},
        {{"--name", ""}, "--name needs text that is not empty, not ''"},
        {{"--list-formats", "extra"}, "unexpected argument 'extra'"},
        {{"--camera"}, "--camera needs a value"},
        {{"--camera", "0"}, "--camera needs a camera number from 1 to 8, not '0'"},
        {{"--camera", "9"}, "--camera needs a camera number from 1 to 8, not '9'"},
    };
    for (const Case& c : cases) {
        PipeWireOptions options;
        std::string error;
        EXPECT_FALSE(ParsePipeWireOptions(c.arguments, options, error));
        EXPECT_EQ(error, c.error);
    }
}

// Fills a buffer so that a byte tells where it came from. As 7 is odd, i * 7 modulo 256 repeats
// only after 256 bytes, and the i / 251 term shifts the sequence from there on: byte 0 is 0 and
// byte 256 is 1, not 0 again. The buffers made here are at most 40 bytes long, so no two bytes of
// one are equal and a row taken from the wrong place shows.
std::vector<std::uint8_t> Counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(FrameCopyTest, RowsLandAtTheDestinationStride) {
    struct Case {
        const char* what;
        PictureRows rows;
        std::size_t destinationStride;
    };
    // The rows read as bytes in a row, number of rows, source stride. A negative stride means that
    // the picture's top row is the last one in memory; its size is still the distance between
    // rows, so -12 with rows of 8 bytes leaves 4 bytes of padding after each.
    const Case cases[] = {
        {"same stride", {6, 4, 6}, 6},
        {"wider destination", {6, 4, 6}, 16},
        {"padded source", {6, 4, 10}, 8},
        {"bottom-up source", {8, 3, -8}, 8},
        {"bottom-up padded source, wider destination", {8, 3, -12}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sign only gives the direction of the rows; the memory they take depends on the
        // stride's size, so -12 with 3 rows needs 36 bytes.
        const std::size_t step = static_cast<std::size_t>(std::abs(c.rows.sourceStride));
        const std::vector<std::uint8_t> source = Counting(step * c.rows.rows);
        std::vector<std::uint8_t> destination(c.destinationStride * c.rows.rows, 0xEE);
        std::size_t written = 0;
        // The source is passed from its lowest address even when the stride is negative. Finding
        // the top row at the far end is the copy's work, not the caller's.
        ASSERT_TRUE(CopyRows(c.rows, source, destination, c.destinationStride, written));
        // The count covers full destination strides, the last row's padding included: 4 rows of 6
        // bytes at a stride of 16 give 64, not 54.
        EXPECT_EQ(written, c.destinationStride * c.rows.rows);
        for (std::size_t row = 0; row < c.rows.rows; ++row) {
            // The source row that should have landed in this destination row. For a bottom-up
            // picture of 3 rows, destination row 0 comes from source row 2 and row 2 from source
            // row 0.
            const std::size_t from = c.rows.sourceStride < 0 ? c.rows.rows - 1 - row : row;
            for (std::size_t x = 0; x < c.rows.rowBytes; ++x)
                ASSERT_EQ(destination[row * c.destinationStride + x], source[from * step + x])
                    << "row " << row << " byte " << x;
        }
    }
}

TEST(FrameCopyTest, TooLittleMemoryOnEitherSideCopiesNothing) {
    struct Case {
        const char* what;
        PictureRows rows;
        std::size_t sourceBytes, destinationBytes, destinationStride;
    };
    // A picture of 4 rows of 6 bytes needs exactly 24 bytes at stride 6, so 23 is one byte short
    // on either side. A stride of 5 would make rows overlap, and a picture without rows is refused
    // as well, not treated as a copy of nothing that succeeded.
    const Case cases[] = {
        {"short source", {6, 4, 6}, 23, 24, 6},
        {"short destination", {6, 4, 6}, 24, 23, 6},
        {"destination stride below a row", {6, 4, 6}, 24, 24, 5},
        {"source stride below a row", {6, 4, 5}, 24, 24, 6},
        {"no rows", {6, 0, 6}, 24, 24, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> source = Counting(c.sourceBytes);
        std::vector<std::uint8_t> destination(c.destinationBytes, 0xEE);
        // Starts at a value that no outcome here gives, so the 0 expected below must have been
        // written by the refusing call itself.
        std::size_t written = 99;
        EXPECT_FALSE(CopyRows(c.rows, source, destination, c.destinationStride, written));
        EXPECT_EQ(written, 0u);
        // Any byte copied before the refusal would lower this count: the source has at most 24
        // bytes, whose values run from 0 to 161 and so never equal the fill of 0xEE. The checks
        // must therefore come before the first row is copied.
        EXPECT_EQ(std::count(destination.begin(), destination.end(), 0xEE),
                  static_cast<std::ptrdiff_t>(destination.size()));
    }
}

// NV12's interleaved chroma rows are as wide in bytes as its luma rows and half as many, so 1080 +
// 540 = 1620 rows of 1920 bytes describe the whole picture and one CopyRows call can move it.
TEST(FrameCopyTest, TheCameraFormatsAreOneRunOfRows) {
    const PictureRows nv12 = RowsOf(SPA_VIDEO_FORMAT_NV12, 1920, 1080, 1920);
    EXPECT_EQ(nv12.rowBytes, 1920u);
    EXPECT_EQ(nv12.rows, 1620u);
    // A source stride of 0 stands for tightly packed rows and is replaced by the row's own bytes:
    // 640 pixels of 2 bytes make 1280, and below 1920 pixels of 4 bytes make 7680.
    const PictureRows yuy2 = RowsOf(SPA_VIDEO_FORMAT_YUY2, 640, 360, 0);
    EXPECT_EQ(yuy2.rowBytes, 1280u);
    EXPECT_EQ(yuy2.rows, 360u);
    EXPECT_EQ(yuy2.sourceStride, 1280);
    const PictureRows rgb32 = RowsOf(SPA_VIDEO_FORMAT_BGRx, 1920, 1080, 0);
    EXPECT_EQ(rgb32.rowBytes, 7680u);
    EXPECT_EQ(rgb32.rows, 1080u);
    EXPECT_EQ(rgb32.sourceStride, 7680);
    // A destination stride of 0, or one too small for a row such as 7000, falls back to the row's
    // 7680 bytes; a larger one such as 8192 is kept. CopyRows would refuse a stride below the row.
    EXPECT_EQ(DestinationStride(rgb32, 0), 7680u);
    EXPECT_EQ(DestinationStride(rgb32, 7000), 7680u);
    EXPECT_EQ(DestinationStride(rgb32, 8192), 8192u);
}

// Mode by mode in the camera's order; within a mode the exact RGB first (what a consumer that
// leaves the format open takes), then the BT.601 I420 made from it twice (browsers take the
// first or the second format of a mode that they read), then the camera's own YUV.
TEST(VideoFormatsTest, TheNodeOffersEachModeRgbFirstThenI420TwiceThenTheCamerasYuv) {
    // The second mode lists its RGB32 last, and bottom-up, yet it must come out first of its mode.
    // The type with the empty GUID matches no PipeWire format and has to vanish without shifting
    // the others' indices.
    const std::vector<host::OfferedType> offered = {
        {MFVideoFormat_NV12, 1920, 1080, 60, 1, 1920},
        {MFVideoFormat_RGB32, 1920, 1080, 60, 1, 7680},
        {MFVideoFormat_YUY2, 1920, 1080, 60, 1, 3840},
        {MFVideoFormat_NV12, 640, 360, 30, 1, 640},
        {GUID{}, 640, 360, 30, 1, 1280},
        {MFVideoFormat_YUY2, 640, 360, 30, 1, 1280},
        {MFVideoFormat_RGB32, 640, 360, 30, 1, -2560},
    };
    // The number in each pair is the position in the camera's list, not in the node's. An I420
    // entry therefore carries the index of the RGB32 type it is made from: 1 in the first mode, 6
    // in the second.
    const std::vector<std::pair<std::size_t, spa_video_format>> expected = {
        {1, SPA_VIDEO_FORMAT_BGRx}, {1, SPA_VIDEO_FORMAT_I420}, {1, SPA_VIDEO_FORMAT_I420},
        {0, SPA_VIDEO_FORMAT_NV12}, {2, SPA_VIDEO_FORMAT_YUY2}, {6, SPA_VIDEO_FORMAT_BGRx},
        {6, SPA_VIDEO_FORMAT_I420}, {6, SPA_VIDEO_FORMAT_I420}, {3, SPA_VIDEO_FORMAT_NV12},
        {5, SPA_VIDEO_FORMAT_YUY2},
    };
    std::vector<std::pair<std::size_t, spa_video_format>> seen;
    for (const NodeFormat& format : NodeFormatsOf(offered))
        seen.emplace_back(format.type, format.format);
    EXPECT_EQ(seen, expected);
}

TEST(VideoFormatsTest, NegotiatedFormatsFindTheNodeFormat) {
    const std::vector<host::OfferedType> offered = {
        {MFVideoFormat_NV12, 1920, 1080, 60, 1, 1920},
        {MFVideoFormat_RGB32, 1920, 1080, 60, 1, 7680},
        {MFVideoFormat_YUY2, 1920, 1080, 60, 1, 3840},
        {MFVideoFormat_YUY2, 640, 360, 30, 1, 1280},
    };
    // BGRx, I420, I420, NV12, YUY2 at 1080p60, then YUY2 at 360p30; a negotiated I420 is
    // the first of the two.
    const std::vector<NodeFormat> formats = NodeFormatsOf(offered);
    // The expected indices below count positions in this list, so another length would make them
    // meaningless and the test stops. Three types at 1080p60 give five entries; the lone YUY2 at
    // 360p30 gives one, as without RGB there is no I420.
    ASSERT_EQ(formats.size(), 6u);
    struct Case {
        spa_video_format format;
        std::uint32_t width, height, num, denom;
        int index;
    };
    // Rates are compared by value, so 120/2 finds the 60/1 entry. A rate of 0/1 names no fixed
    // rate and matches on format and size alone, while a denominator of 0 matches nothing. BGRA is
    // not taken for BGRx, although both have 4 bytes a pixel.
    const Case cases[] = {
        {SPA_VIDEO_FORMAT_BGRx, 1920, 1080, 60, 1, 0},
        {SPA_VIDEO_FORMAT_BGRx, 1920, 1080, 120, 2, 0},
        {SPA_VIDEO_FORMAT_I420, 1920, 1080, 60, 1, 1},
        {SPA_VIDEO_FORMAT_I420, 640, 360, 30, 1, -1},
        {SPA_VIDEO_FORMAT_NV12, 1920, 1080, 60, 1, 3},
        {SPA_VIDEO_FORMAT_NV12, 1920, 1080, 0, 1, 3},
        {SPA_VIDEO_FORMAT_NV12, 1920, 1080, 30, 1, -1},
        {SPA_VIDEO_FORMAT_NV12, 1920, 1080, 60, 0, -1},
        {SPA_VIDEO_FORMAT_NV12, 1280, 720, 60, 1, -1},
        {SPA_VIDEO_FORMAT_YUY2, 1920, 1080, 60, 1, 4},
        {SPA_VIDEO_FORMAT_YUY2, 640, 360, 30, 1, 5},
        {SPA_VIDEO_FORMAT_YUY2, 640, 360, 60, 1, -1},
        {SPA_VIDEO_FORMAT_UYVY, 1920, 1080, 60, 1, -1},
        {SPA_VIDEO_FORMAT_BGRA, 1920, 1080, 60, 1, -1},
        {SPA_VIDEO_FORMAT_UNKNOWN, 1920, 1080, 60, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeFormatIndexOf(formats, offered, c.format, c.width, c.height, c.num, c.denom),
                  c.index)
            << "format " << c.format << " " << c.width << "x" << c.height << " " << c.num << "/"
            << c.denom;
    // The text leads with the camera's type and then names what PipeWire gets, so the I420 line
    // still begins with RGB32; the BT.601 note appears only for that converted format.
    EXPECT_EQ(DescribeNodeFormat(offered[1], SPA_VIDEO_FORMAT_BGRx),
              "RGB32 (PipeWire BGRx) 1920x1080 60/1 fps");
    EXPECT_EQ(DescribeNodeFormat(offered[1], SPA_VIDEO_FORMAT_I420),
              "RGB32 (PipeWire I420, BT.601) 1920x1080 60/1 fps");
    EXPECT_EQ(DescribeNodeFormat(offered[3], SPA_VIDEO_FORMAT_YUY2),
              "YUY2 (PipeWire YUY2) 640x360 30/1 fps");
}

// A buffer holds one picture of its format: the I420's three planes one after another.
TEST(VideoFormatsTest, BuffersHoldOnePictureOfTheirFormat) {
    struct Case {
        host::OfferedType type;
        spa_video_format format;
        std::size_t size, stride;
    };
    // BGRx takes 1920 * 1080 * 4 = 8294400 bytes, and the I420 from the same type 1920 * 1080 * 3
    // / 2 = 3110400. The I420 stride is that of its first plane, one byte a pixel, not the RGB's
    // 7680. A bottom-up camera type still gives a positive stride, since the buffer is filled top
    // row first.
    const Case cases[] = {
        {{MFVideoFormat_RGB32, 1920, 1080, 60, 1, -7680}, SPA_VIDEO_FORMAT_BGRx, 8294400, 7680},
        {{MFVideoFormat_RGB32, 1920, 1080, 60, 1, -7680}, SPA_VIDEO_FORMAT_I420, 3110400, 1920},
        {{MFVideoFormat_RGB32, 640, 360, 30, 1, 2560}, SPA_VIDEO_FORMAT_I420, 345600, 640},
        {{MFVideoFormat_NV12, 1280, 720, 30, 1, 1280}, SPA_VIDEO_FORMAT_NV12, 1382400, 1280},
        {{MFVideoFormat_YUY2, 1280, 720, 30, 1, 2560}, SPA_VIDEO_FORMAT_YUY2, 1843200, 2560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DescribeNodeFormat(c.type, c.format));
        const BufferShape shape = BufferShapeOf(c.type, c.format);
        EXPECT_EQ(shape.size, c.size);
        EXPECT_EQ(shape.stride, c.stride);
    }
}

// Each offered format says how to read it, so that no consumer need guess a matrix by size:
// the camera's NV12 and YUY2 are BT.709 in limited range, its RGB full range RGB, and the I420
// made from that RGB BT.601 in limited range.
TEST(VideoFormatsTest, EachOfferedFormatStatesItsColorimetry) {
    struct Case {
        host::OfferedType type;
        spa_video_format format;
        spa_video_color_range range;
        spa_video_color_matrix matrix;
        spa_video_transfer_function transfer;
    };
    // Matrix and transfer function are separate statements: the I420 row pairs the BT.601 matrix
    // with the BT.709 transfer function, so neither can be derived from the other.
    const Case cases[] = {
        {{MFVideoFormat_NV12, 640, 360, 30, 1, 640},
         SPA_VIDEO_FORMAT_NV12,
         SPA_VIDEO_COLOR_RANGE_16_235,
         SPA_VIDEO_COLOR_MATRIX_BT709,
         SPA_VIDEO_TRANSFER_BT709},
        {{MFVideoFormat_YUY2, 1280, 720, 60, 1, 2560},
         SPA_VIDEO_FORMAT_YUY2,
         SPA_VIDEO_COLOR_RANGE_16_235,
         SPA_VIDEO_COLOR_MATRIX_BT709,
         SPA_VIDEO_TRANSFER_BT709},
        {{MFVideoFormat_RGB32, 1920, 1080, 60, 1, 7680},
         SPA_VIDEO_FORMAT_BGRx,
         SPA_VIDEO_COLOR_RANGE_0_255,
         SPA_VIDEO_COLOR_MATRIX_RGB,
         SPA_VIDEO_TRANSFER_SRGB},
        {{MFVideoFormat_RGB32, 1280, 720, 30, 1, 5120},
         SPA_VIDEO_FORMAT_I420,
         SPA_VIDEO_COLOR_RANGE_16_235,
         SPA_VIDEO_COLOR_MATRIX_BT601,
         SPA_VIDEO_TRANSFER_BT709},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DescribeNodeFormat(c.type, c.format));
        // The builder writes the pod into this array, so the array has to stay in scope until the
        // parse below has read it.
        std::uint8_t memory[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
        const spa_pod* pod = FormatParam(builder, c.type, c.format);
        ASSERT_NE(pod, nullptr);
        // Zeroed first because the parser treats the properties as optional: it can succeed on a
        // pod that leaves out the colours. Such a field would then stay 0, which is "unknown" in
        // SPA, and fail its comparison.
        spa_video_info_raw info{};
        ASSERT_GE(spa_format_video_raw_parse(pod, &info), 0);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.size.width, c.type.width);
        EXPECT_EQ(info.size.height, c.type.height);
        EXPECT_EQ(info.framerate.num, c.type.frameRateNumerator);
        EXPECT_EQ(info.color_range, c.range);
        EXPECT_EQ(info.color_matrix, c.matrix);
        EXPECT_EQ(info.transfer_function, c.transfer);
        // The primaries are the same for all four formats, the BT.601 I420 included: the
        // conversion from RGB changes the matrix, not the primaries.
        EXPECT_EQ(info.color_primaries, SPA_VIDEO_COLOR_PRIMARIES_BT709);
    }
}

TEST(RemoteLocationTest, TheLineNamesTheSocketAndWhereItWasLookedFor) {
    struct Case {
        RemoteEnvironment environment;
        std::string line;
    };
    // The environment's fields are the remote's name, PIPEWIRE_RUNTIME_DIR and XDG_RUNTIME_DIR.
    // Without a name the socket is pipewire-0; the second folder variable counts only if the first
    // is unset; an absolute name needs no folder. Empty strings count as unset. With no folder at
    // all the line leaves out the reason "refused", as there was no path to connect to.
    const Case cases[] = {
        {{nullptr, nullptr, "/run/user/1000"},
         "cannot connect to PipeWire at /run/user/1000/pipewire-0 "
         "(XDG_RUNTIME_DIR=/run/user/1000): refused; is PipeWire running in this session?"},
        {{"pipewire-1", "/srv/pw", "/run/user/1000"},
         "cannot connect to PipeWire at /srv/pw/pipewire-1 (PIPEWIRE_RUNTIME_DIR=/srv/pw): "
         "refused; is PipeWire running in this session?"},
        {{"/tmp/socket", nullptr, nullptr},
         "cannot connect to PipeWire at /tmp/socket (PIPEWIRE_REMOTE): refused; is PipeWire "
         "running in this session?"},
        {{nullptr, nullptr, nullptr},
         "cannot connect to PipeWire at the socket pipewire-0: XDG_RUNTIME_DIR is not set, so "
         "there is no folder to find it in"},
        {{"", "", ""},
         "cannot connect to PipeWire at the socket pipewire-0: XDG_RUNTIME_DIR is not set, so "
         "there is no folder to find it in"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectFailureLine(c.environment, "refused"), c.line);
}

// The claim lies beside the socket a connection goes to, one per camera node.
TEST(RemoteLocationTest, TheCameraClaimLiesBesideTheSocket) {
    struct Case {
        RemoteEnvironment environment;
        std::string node;
        std::optional<std::string> path;
    };
    // The path is the socket's, then a dash, the node's name and ".lock", so two daemons' sockets
    // give different claims for the same camera. Where the socket has no folder there is no path
    // either, and the result is empty instead of a relative name.
    const Case cases[] = {
        {{nullptr, nullptr, "/run/user/1000"},
         "kest-camera",
         "/run/user/1000/pipewire-0-kest-camera.lock"},
        {{"pipewire-1", "/srv/pw", "/run/user/1000"},
         "kest-camera-2",
         "/srv/pw/pipewire-1-kest-camera-2.lock"},
        {{"/tmp/socket", nullptr, nullptr}, "kest-camera", "/tmp/socket-kest-camera.lock"},
        {{nullptr, nullptr, nullptr}, "kest-camera", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaimPath(c.environment, c.node), c.path);
}

}  // namespace
}  // namespace velmora::kest::camera::pipewire
