// kestcamsink in GStreamer pipelines of the test's own, read back through the camera
// library as an app reads it: every accepted format lands exactly as the SDK's own publish of
// the same picture does, the placeholder returns after the end of the stream, the consumer
// messages follow the app, and refusals are GStreamer errors in the SDK's words.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "producer/kest_producer.h"
#include "tests/kestcamsink/camera_reader.h"
#include "tests/kestcamsink/test_pipeline.h"
#include "tests/producer/test_pictures.h"
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPipelineLimit = 30s;
// Bounds on requests, never on time: the camera answers about 60 a second, so ten seconds.
constexpr int kMaxRequests = 600;
constexpr const char* kColour = "foreground-color=0xc0306090";

std::string SolidSource(const std::string& caps, int buffers) {
    return "videotestsrc pattern=solid-color " + std::string(kColour) +
           " num-buffers=" + std::to_string(buffers) + " ! " + caps;
}

void RemoveChannels() {
    shm_unlink("/KestCamera.frames");
    for (int camera = 2; camera <= KEST_PRODUCER_CAMERA_COUNT; ++camera)
        shm_unlink(("/KestCamera." + std::to_string(camera) + ".frames").c_str());
}

// The first pixel of videotestsrc's picture in `caps`, as the SDK's test pictures take it.
::testing::AssertionResult SourcePixel(const std::string& caps, Sample& pixel) {
    TestPipeline pipeline;
    if (auto parsed = pipeline.Parse(SolidSource(caps, 1) + " ! appsink name=out"); !parsed)
        return parsed;
    pipeline.Play();
    GstSample* sample =
        gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.Element("out")), 10 * GST_SECOND);
    if (sample == nullptr)
        return ::testing::AssertionFailure() << "videotestsrc gave nothing in " << caps;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        gst_sample_unref(sample);
        return ::testing::AssertionFailure() << "cannot read videotestsrc's frame";
    }
    std::uint8_t values[4] = {0, 0, 0, 255};
    for (guint component = 0; component < GST_VIDEO_FRAME_N_COMPONENTS(&frame); ++component)
        values[component] = *GST_VIDEO_FRAME_COMP_DATA(&frame, component);
    // The padding byte of BGRx and RGBx is the fourth of each pixel.
    if (GST_VIDEO_FRAME_FORMAT(&frame) == GST_VIDEO_FORMAT_BGRx ||
        GST_VIDEO_FRAME_FORMAT(&frame) == GST_VIDEO_FORMAT_RGBx)
        values[3] = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))[3];
    pixel = {values[0], values[1], values[2], values[3]};
    gst_video_frame_unmap(&frame);
    gst_sample_unref(sample);
    return ::testing::AssertionSuccess();
}

class CameraSinkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadCameraSinkPlugin()); }
    void SetUp() override { RemoveChannels(); }
    void TearDown() override { RemoveChannels(); }

    // Starts the camera and keeps its first sample, the placeholder of a fresh channel.
    ::testing::AssertionResult StartCamera(std::uint32_t camera) {
        if (auto started = reader_.Start(camera); !started)
            return started;
        return reader_.Read(placeholder_);
    }

    // Publishes through the SDK until the camera shows it, and keeps what it shows.
    ::testing::AssertionResult ShowThroughSdk(std::uint32_t camera,
                                              const KestProducerPicture& picture,
                                              std::vector<std::uint8_t>& shown) {
        KestProducer* producer = nullptr;
        const KestProducerResult opened = kest_producer_open_camera(camera, &producer);
        if (opened != KEST_PRODUCER_OK) {
            kest_producer_close(producer);
            return ::testing::AssertionFailure()
                   << "open: " << kest_producer_result_message(opened);
        }
        // Published again while the camera still shows its placeholder: a loaded machine may
        // take longer than the camera's timeout between a publish and the next request.
        for (int request = 0; request < kMaxRequests; ++request) {
            const KestProducerResult published =
                kest_producer_publish_picture(producer, &picture, 1);
            if (published != KEST_PRODUCER_OK) {
                kest_producer_close(producer);
                return ::testing::AssertionFailure()
                       << "publish: " << kest_producer_result_message(published);
            }
            if (auto read = reader_.Read(shown); !read || shown != placeholder_) {
                kest_producer_close(producer);
                return read;
            }
        }
        kest_producer_close(producer);
        return ::testing::AssertionFailure() << "the camera never showed the SDK's picture";
    }

    // Reads until the camera shows `expected`, within the request bound, while the
    // pipeline runs; the bus is read between requests.
    ::testing::AssertionResult ReadUntilShown(TestPipeline& pipeline,
                                              const std::vector<std::uint8_t>& expected) {
        std::vector<std::uint8_t> shown;
        for (int request = 0; request < kMaxRequests; ++request) {
            if (auto read = reader_.Read(shown); !read)
                return read;
            if (shown == expected)
                return ::testing::AssertionSuccess();
            pipeline.ReadBus(0ms);
            if (pipeline.Error())
                return ::testing::AssertionFailure() << "pipeline error: " << *pipeline.Error();
        }
        return ::testing::AssertionFailure() << "the camera never showed the element's picture";
    }

    CameraReader reader_;
    std::vector<std::uint8_t> placeholder_;
};

struct FormatCase {
    const char* name;
    const char* caps;  // without the frame rate
    std::uint32_t width, height;
    KestProducerPixelFormat format;
    KestProducerYuvMatrix matrix;
    KestProducerYuvRange range;
    std::uint32_t camera;
};

class CameraSinkFormatTest : public CameraSinkTest,
                             public ::testing::WithParamInterface<FormatCase> {};

// The SDK's publish of the same picture, built from the SDK's own description of its format,
// is what the element's publish must match byte for byte, bars and all.
TEST_P(CameraSinkFormatTest, ShowsWhatTheSdksPublishOfTheSamePictureShows) {
    const FormatCase& param = GetParam();
    ASSERT_TRUE(StartCamera(param.camera));
    const std::string caps = param.caps;
    Sample pixel;
    ASSERT_TRUE(SourcePixel(caps, pixel));

    TestPicture reference = MakePicture(
        param.format, param.width, param.height,
        [&](std::uint32_t, std::uint32_t) { return pixel; }, 3);
    reference.picture.matrix = param.matrix;
    reference.picture.range = param.range;
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(ShowThroughSdk(param.camera, reference.picture, expected));
    // Something else in between, so that only the element can bring the picture back.
    TestPicture other =
        MakePicture(KEST_PRODUCER_FORMAT_BGRA, 2, 2, [](std::uint32_t, std::uint32_t) {
            return Sample{255, 255, 255, 255};
        });
    std::vector<std::uint8_t> between;
    ASSERT_TRUE(ShowThroughSdk(param.camera, other.picture, between));
    ASSERT_NE(between, expected);

    TestPipeline pipeline;
    ASSERT_TRUE(pipeline.Parse(SolidSource(caps + ",framerate=30/1", 300) +
                               " ! kestcamsink camera=" + std::to_string(param.camera)));
    pipeline.Play();
    EXPECT_TRUE(ReadUntilShown(pipeline, expected));
    EXPECT_TRUE(pipeline.WaitForConsumer(true, 10s)) << pipeline.Error().value_or("");
    ASSERT_FALSE(pipeline.ConsumerNotes().empty());
    EXPECT_EQ(pipeline.ConsumerNotes().back().camera, param.camera);
}

// Three sizes below, at and above the frame, every format, the colorimetry GStreamer gives
// by size and by caps; odd sides and rows padded to GStreamer's four bytes where allowed.
INSTANTIATE_TEST_SUITE_P(
    Formats, CameraSinkFormatTest,
    ::testing::Values(
        FormatCase{"RGB_321x241",
                   "video/x-raw,format=RGB,width=321,height=241",
                   321,
                   241,
                   KEST_PRODUCER_FORMAT_RGB24,
                   {},
                   {},
                   2},
        FormatCase{"I420_1280x720", "video/x-raw,format=I420,width=1280,height=720", 1280, 720,
                   KEST_PRODUCER_FORMAT_I420, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED, 2},
        FormatCase{"YUY2_640x480", "video/x-raw,format=YUY2,width=640,height=480", 640, 480,
                   KEST_PRODUCER_FORMAT_YUY2, KEST_PRODUCER_MATRIX_BT601,
                   KEST_PRODUCER_RANGE_LIMITED, 1},
        FormatCase{"NV12_3840x2160", "video/x-raw,format=NV12,width=3840,height=2160", 3840, 2160,
                   KEST_PRODUCER_FORMAT_NV12, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED, 8},
        FormatCase{"BGRA_1920x1080",
                   "video/x-raw,format=BGRA,width=1920,height=1080",
                   1920,
                   1080,
                   KEST_PRODUCER_FORMAT_BGRA,
                   {},
                   {},
                   2},
        FormatCase{"BGRx_99x61",
                   "video/x-raw,format=BGRx,width=99,height=61",
                   99,
                   61,
                   KEST_PRODUCER_FORMAT_BGRA,
                   {},
                   {},
                   2},
        FormatCase{"RGBA_64x48",
                   "video/x-raw,format=RGBA,width=64,height=48",
                   64,
                   48,
                   KEST_PRODUCER_FORMAT_RGBA,
                   {},
                   {},
                   2},
        FormatCase{"RGBx_64x48",
                   "video/x-raw,format=RGBx,width=64,height=48",
                   64,
                   48,
                   KEST_PRODUCER_FORMAT_RGBA,
                   {},
                   {},
                   2},
        FormatCase{"BGR_65x49",
                   "video/x-raw,format=BGR,width=65,height=49",
                   65,
                   49,
                   KEST_PRODUCER_FORMAT_BGR24,
                   {},
                   {},
                   2},
        FormatCase{"GRAY8_101x60",
                   "video/x-raw,format=GRAY8,width=101,height=60",
                   101,
                   60,
                   KEST_PRODUCER_FORMAT_GRAY8,
                   {},
                   {},
                   2},
        FormatCase{"UYVY_66x48", "video/x-raw,format=UYVY,width=66,height=48", 66, 48,
                   KEST_PRODUCER_FORMAT_UYVY, KEST_PRODUCER_MATRIX_BT601,
                   KEST_PRODUCER_RANGE_LIMITED, 2},
        FormatCase{"Y42B_66x49", "video/x-raw,format=Y42B,width=66,height=49", 66, 49,
                   KEST_PRODUCER_FORMAT_I422, KEST_PRODUCER_MATRIX_BT601,
                   KEST_PRODUCER_RANGE_LIMITED, 2},
        FormatCase{"Y444_67x49", "video/x-raw,format=Y444,width=67,height=49", 67, 49,
                   KEST_PRODUCER_FORMAT_I444, KEST_PRODUCER_MATRIX_BT601,
                   KEST_PRODUCER_RANGE_LIMITED, 2},
        FormatCase{"I420_full_range",
                   "video/x-raw,format=I420,width=66,height=50,colorimetry=(string)1:4:0:0", 66, 50,
                   KEST_PRODUCER_FORMAT_I420, KEST_PRODUCER_MATRIX_BT601, KEST_PRODUCER_RANGE_FULL,
                   2},
        FormatCase{"I420_bt2020", "video/x-raw,format=I420,width=66,height=50,colorimetry=bt2020",
                   66, 50, KEST_PRODUCER_FORMAT_I420, KEST_PRODUCER_MATRIX_BT709,
                   KEST_PRODUCER_RANGE_LIMITED, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Buffers whose video meta gives strides and plane offsets of their own (chroma first, in
// the other order, rows padded): the element reads the planes where the meta says.
TEST_F(CameraSinkTest, ReadsThePlanesWhereTheVideoMetaPutsThem) {
    constexpr std::uint32_t kWidth = 160, kHeight = 90, kCamera = 5;
    ASSERT_TRUE(StartCamera(kCamera));
    TestPicture reference = MakePicture(
        KEST_PRODUCER_FORMAT_I420, kWidth, kHeight, [](std::uint32_t x, std::uint32_t y) {
            return Sample{static_cast<std::uint8_t>(16 + x + y), static_cast<std::uint8_t>(40 + x),
                          static_cast<std::uint8_t>(200 - y)};
        });
    reference.picture.matrix = KEST_PRODUCER_MATRIX_BT709;
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(ShowThroughSdk(kCamera, reference.picture, expected));

    // V, then U, then Y, each row followed by padding of its own size.
    const std::uint32_t rows[3] = {kHeight, kHeight / 2, kHeight / 2};
    const std::uint32_t widths[3] = {kWidth, kWidth / 2, kWidth / 2};
    const gint strides[GST_VIDEO_MAX_PLANES] = {kWidth + 13, kWidth / 2 + 7, kWidth / 2 + 29};
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    offsets[2] = 5;
    offsets[1] = offsets[2] + gsize(strides[2]) * rows[2] + 3;
    offsets[0] = offsets[1] + gsize(strides[1]) * rows[1] + 11;
    std::vector<std::uint8_t> memory(offsets[0] + gsize(strides[0]) * rows[0], 0x5A);
    for (int plane = 0; plane < 3; ++plane)
        for (std::uint32_t row = 0; row < rows[plane]; ++row)
            std::memcpy(memory.data() + offsets[plane] + row * gsize(strides[plane]),
                        static_cast<const std::uint8_t*>(reference.picture.planes[plane]) +
                            row * reference.picture.strides[plane],
                        widths[plane]);

    TestPipeline pipeline;
    ASSERT_TRUE(pipeline.Parse(
        "appsrc name=in format=time caps=video/x-raw,format=I420,width=160,height=90,"
        "framerate=30/1,colorimetry=bt709 ! kestcamsink sync=false camera=5"));
    pipeline.Play();
    GstAppSrc* source = GST_APP_SRC(pipeline.Element("in"));
    std::vector<std::uint8_t> shown;
    bool same = false;
    for (int request = 0; request < kMaxRequests && !same && !pipeline.Error(); ++request) {
        GstBuffer* buffer =
            gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, memory.data(), memory.size(), 0,
                                        memory.size(), nullptr, nullptr);
        GST_BUFFER_PTS(buffer) = request * (GST_SECOND / 30);
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_I420,
                                       kWidth, kHeight, 3, offsets, const_cast<gint*>(strides));
        ASSERT_EQ(gst_app_src_push_buffer(source, buffer), GST_FLOW_OK);
        ASSERT_TRUE(reader_.Read(shown));
        same = shown == expected;
        pipeline.ReadBus(0ms);
    }
    EXPECT_TRUE(same) << pipeline.Error().value_or("the camera never showed the picture");
}

// A paced stream that ends: its pictures while it runs, the placeholder after the end.
TEST_F(CameraSinkTest, TheEndOfTheStreamLeavesThePlaceholderAfterTheTimeout) {
    ASSERT_TRUE(StartCamera(3));
    TestPipeline pipeline;
    ASSERT_TRUE(pipeline.Parse(
        SolidSource("video/x-raw,format=BGRA,width=1920,height=1080,framerate=30/1", 15) +
        " ! kestcamsink camera=3"));
    pipeline.Play();
    std::vector<std::uint8_t> shown;
    bool streamShown = false;
    int request = 0;
    for (; request < kMaxRequests && !pipeline.Ended() && !pipeline.Error(); ++request) {
        ASSERT_TRUE(reader_.Read(shown));
        streamShown = streamShown || shown != placeholder_;
        pipeline.ReadBus(0ms);
    }
    ASSERT_TRUE(pipeline.Ended()) << pipeline.Error().value_or("no end within the requests");
    EXPECT_TRUE(streamShown);
    bool placeholderBack = false;
    for (request = 0; request < kMaxRequests && !placeholderBack; ++request) {
        ASSERT_TRUE(reader_.Read(shown));
        placeholderBack = shown == placeholder_;
    }
    EXPECT_TRUE(placeholderBack) << "the camera kept the stream's last picture";
}

// The app comes and goes: the element says so once each time, never twice the same.
TEST_F(CameraSinkTest, TellsWhenTheCameraGainsAndLosesItsConsumer) {
    ASSERT_TRUE(StartCamera(2));
    TestPipeline pipeline;
    ASSERT_TRUE(pipeline.Parse(
        SolidSource("video/x-raw,format=I420,width=320,height=180,framerate=30/1", 1800) +
        " ! kestcamsink camera=2"));
    pipeline.Play();
    // A loaded machine may start the pipeline after the first read's heartbeat has aged:
    // then "not reading" comes first, and "reading" with the next requests.
    auto reading = [&] {
        return !pipeline.ConsumerNotes().empty() && pipeline.ConsumerNotes().back().reading;
    };
    std::vector<std::uint8_t> shown;
    for (int request = 0; request < kMaxRequests && !reading() && !pipeline.Error(); ++request) {
        ASSERT_TRUE(reader_.Read(shown));
        pipeline.ReadBus(0ms);
    }
    ASSERT_TRUE(reading()) << pipeline.Error().value_or("no message that the app reads");
    ASSERT_TRUE(reader_.Stop());
    ASSERT_TRUE(pipeline.WaitForConsumer(false, 20s)) << pipeline.Error().value_or("");
    const std::vector<ConsumerNote>& notes = pipeline.ConsumerNotes();
    ASSERT_LE(notes.size(), 3u);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].camera, 2u);
        // Alternating, and ending with the app gone.
        EXPECT_EQ(notes[i].reading, (notes.size() - i) % 2 == 0) << "note " << i;
    }
}

struct RefusalCase {
    const char* name;
    const char* pipeline;
    std::uint32_t camera;  // that the pipeline asks for
    std::uint32_t held;    // by another producer during the run; 0 none
    KestProducerResult result;
    GstResourceError resourceError;  // or 0 for a stream error
};

class CameraSinkRefusalTest : public CameraSinkTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CameraSinkRefusalTest, IsAGstreamerErrorInTheSdksWords) {
    const RefusalCase& param = GetParam();
    KestProducer* holder = nullptr;
    if (param.held != 0) {
        ASSERT_EQ(kest_producer_open_camera(param.held, &holder), KEST_PRODUCER_OK);
    }
    TestPipeline pipeline;
    ASSERT_TRUE(pipeline.Parse(param.pipeline));
    pipeline.Play();
    EXPECT_FALSE(pipeline.RunToEnd(kPipelineLimit));
    kest_producer_close(holder);
    ASSERT_TRUE(pipeline.Error()) << "no error";
    EXPECT_EQ(*pipeline.Error(), kest_producer_camera_result_message(param.camera, param.result));
    if (param.resourceError != 0) {
        EXPECT_EQ(pipeline.ErrorDomain(), GST_RESOURCE_ERROR);
        EXPECT_EQ(pipeline.ErrorCode(), param.resourceError);
    } else {
        EXPECT_EQ(pipeline.ErrorDomain(), GST_STREAM_ERROR);
    }
}

constexpr auto kNoResourceError = static_cast<GstResourceError>(0);

INSTANTIATE_TEST_SUITE_P(
    Refusals, CameraSinkRefusalTest,
    ::testing::Values(RefusalCase{"CameraNine", "videotestsrc num-buffers=3 ! kestcamsink camera=9",
                                  9, 0, KEST_PRODUCER_UNKNOWN_CAMERA,
                                  GST_RESOURCE_ERROR_OPEN_WRITE},
                      RefusalCase{"CameraZero", "videotestsrc num-buffers=3 ! kestcamsink camera=0",
                                  0, 0, KEST_PRODUCER_UNKNOWN_CAMERA,
                                  GST_RESOURCE_ERROR_OPEN_WRITE},
                      RefusalCase{"BusyCamera", "videotestsrc num-buffers=3 ! kestcamsink camera=4",
                                  4, 4, KEST_PRODUCER_CAMERA_BUSY, GST_RESOURCE_ERROR_BUSY},
                      RefusalCase{"BusyDefaultCamera", "videotestsrc num-buffers=3 ! kestcamsink",
                                  1, 1, KEST_PRODUCER_CAMERA_BUSY, GST_RESOURCE_ERROR_BUSY},
                      RefusalCase{"OddI420",
                                  "videotestsrc num-buffers=3 ! "
                                  "video/x-raw,format=I420,width=321,height=240 ! kestcamsink",
                                  1, 0, KEST_PRODUCER_BAD_SIZE, kNoResourceError}),
    [](const auto& info) { return std::string(info.param.name); });

// gst-inspect-1.0 finds the element in the build folder and documents it.
TEST(CameraSinkInspectTest, GstInspectDocumentsTheElement) {
    UsePrivateRegistry();
    setenv("GST_PLUGIN_PATH", KEST_CAMSINK_PLUGIN_FOLDER, 1);
    // A sanitized plugin loads into an uninstrumented program only after the runtime.
    if (std::string(KEST_SANITIZER_PRELOAD).size() > 0) {
        setenv("LD_PRELOAD", KEST_SANITIZER_PRELOAD, 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    const ChildResult inspected =
        RunChild("gst-inspect-1.0", {"kestcamsink"}, ChildOutput::Separate);
    ASSERT_EQ(inspected.exitCode, 0) << inspected.output << inspected.errors;
    for (const char* expected : {"Kest Camera sink",
                                 "Sink/Video",
                                 "camera ",
                                 "1 to 8",
                                 "sync ",
                                 "kest-camera-consumer",
                                 "MIT/X11",
                                 "BGRA",
                                 "BGRx",
                                 "RGBA",
                                 "RGBx",
                                 "(string)RGB,",
                                 "(string)BGR,",
                                 "GRAY8",
                                 "I420",
                                 "NV12",
                                 "YUY2",
                                 "UYVY",
                                 "Y42B",
                                 "Y444",
                                 "[ 2, 7680 ]",
                                 "[ 2, 4320 ]"})
        EXPECT_NE(inspected.output.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace velmora::kest::camera::testing
