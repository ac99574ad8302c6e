// The whole road in a PipeWire session of the test's own: a GStreamer pipeline into
// kestcamsink, the camera library served by kest-pipewire, and GStreamer's pipewiresrc
// reading the node, which shows the pipeline's colour exactly.
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/kest_pipewire/private_pipewire.h"
#include "tests/kestcamsink/test_pipeline.h"
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kNodeLimit = 10s;
// Buffers pulled before the colour must have arrived: at 30 a second, well over ten seconds.
constexpr int kMaxBuffers = 400;

// Whether every pixel of a 1920x1080 BGRx picture is blue, green, red.
bool ShowsColour(GstSample* sample, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    bool same = GST_VIDEO_FRAME_WIDTH(&frame) == 1920 && GST_VIDEO_FRAME_HEIGHT(&frame) == 1080;
    const auto* rows = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; same && y < 1080; ++y)
        for (int x = 0; same && x < 1920; ++x) {
            const std::uint8_t* pixel = rows + y * stride + 4 * x;
            same = pixel[0] == blue && pixel[1] == green && pixel[2] == red;
        }
    gst_video_frame_unmap(&frame);
    return same;
}

// A program given from outside loads the library that lies beside it.
bool StartCamera(ChildProcess& camera) {
    const char* override = std::getenv("KEST_PIPEWIRE_PROGRAM");
    if (override != nullptr)
        return camera.Start(override, {}, ChildOutput::Separate);
    return camera.Start(KEST_PIPEWIRE_PROGRAM, {"--library", KEST_CAMERA_LIBRARY},
                        ChildOutput::Separate);
}

TEST(CameraSinkPipeWireTest, PipewiresrcShowsWhatThePipelinePublishes) {
    ASSERT_TRUE(LoadCameraSinkPlugin());
    shm_unlink("/KestCamera.frames");
    PrivatePipeWire session;
    ASSERT_TRUE(session.Start());
    ChildProcess camera;
    ASSERT_TRUE(StartCamera(camera));
    ASSERT_TRUE(WaitUntil(kNodeLimit, [&] {
        return camera.HasExited() || PipeWireDump().find("\"kest-camera\"") != std::string::npos;
    }));
    ASSERT_FALSE(camera.HasExited()) << camera.Errors();

    TestPipeline producer;
    ASSERT_TRUE(producer.Parse(
        "videotestsrc is-live=true pattern=solid-color foreground-color=0xff3080c0 ! "
        "video/x-raw,format=BGRA,width=1920,height=1080,framerate=30/1 ! kestcamsink"));
    producer.Play();
    TestPipeline consumer;
    ASSERT_TRUE(consumer.Parse(
        "pipewiresrc target-object=kest-camera ! video/x-raw,format=BGRx,width=1920,height=1080 ! "
        "appsink name=out max-buffers=2 drop=true"));
    consumer.Play();
    GstAppSink* out = GST_APP_SINK(consumer.Element("out"));
    bool shown = false;
    for (int buffer = 0; buffer < kMaxBuffers && !shown; ++buffer) {
        GstSample* sample = gst_app_sink_try_pull_sample(out, 10 * GST_SECOND);
        ASSERT_NE(sample, nullptr) << "pipewiresrc read nothing";
        shown = ShowsColour(sample, 0xc0, 0x80, 0x30);
        gst_sample_unref(sample);
        producer.ReadBus(0ms);
        ASSERT_FALSE(producer.Error()) << *producer.Error();
    }
    EXPECT_TRUE(shown) << "pipewiresrc never showed the pipeline's colour";
    EXPECT_TRUE(producer.WaitForConsumer(true, 10s));

    ASSERT_TRUE(camera.RequestStop());
    EXPECT_TRUE(camera.WaitFor(10s)) << "kest-pipewire did not stop";
    shm_unlink("/KestCamera.frames");
}

}  // namespace
}  // namespace velmora::kest::camera::testing
