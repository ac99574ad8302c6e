// The whole road from OBS in a PipeWire session of the test's own: headless libobs showing a
// colour source, the plugin's output feeding camera N, kest-pipewire serving camera N, and
// GStreamer's pipewiresrc reading that camera's node, which shows OBS's colour; once the
// output stops, the node shows the camera's placeholder again.
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/black_box/expected_pictures.h"
#include "tests/kest_camera_obs/obs_output.h"
#include "tests/kest_camera_obs/obs_session.h"
#include "tests/kest_pipewire/private_pipewire.h"
#include "tests/kestcamsink/test_pipeline.h"
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kNodeLimit = 10s;
// How long a picture may take to reach pipewiresrc: OBS's first frames, or the placeholder's
// timeout, are far shorter.
constexpr auto kPictureLimit = 20s;
// OBS's GPU conversion to YUV and the camera's back to RGB each round; OBS's blue is up to
// 6 off.
constexpr int kTolerance = 8;
constexpr Colour kOrange{230, 120, 20};
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One BGRx picture as pipewiresrc delivered it, its rows packed.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgrx;

    const std::uint8_t* Pixel(int x, int y) const { return bgrx.data() + 4 * (y * width + x); }
};

bool TakePicture(GstSample* sample, Picture& picture) {
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    picture.width = GST_VIDEO_FRAME_WIDTH(&frame);
    picture.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    picture.bgrx.resize(std::size_t{4} * picture.width * picture.height);
    const auto* rows = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(rows + y * stride, 4 * picture.width,
                    picture.bgrx.data() + 4 * y * picture.width);
    gst_video_frame_unmap(&frame);
    return true;
}

bool Near(int got, int wanted) {
    return got >= wanted - kTolerance && got <= wanted + kTolerance;
}

bool CentreShows(const Picture& picture, Colour colour) {
    const std::uint8_t* pixel = picture.Pixel(picture.width / 2, picture.height / 2);
    return Near(pixel[0], colour.blue) && Near(pixel[1], colour.green) &&
           Near(pixel[2], colour.red);
}

std::string Describe(const Picture& picture) {
    if (picture.bgrx.empty())
        return "no picture";
    const std::uint8_t* pixel = picture.Pixel(picture.width / 2, picture.height / 2);
    return std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", centre blue " +
           std::to_string(pixel[0]) + " green " + std::to_string(pixel[1]) + " red " +
           std::to_string(pixel[2]);
}

// A program given from outside (the one a package holds) loads the library that lies beside
// it.
bool StartCamera(ChildProcess& camera, std::uint32_t number) {
    std::vector<std::string> arguments = {"--camera", std::to_string(number)};
    const char* override = std::getenv("KEST_PIPEWIRE_PROGRAM");
    if (override != nullptr)
        return camera.Start(override, arguments, ChildOutput::Separate);
    arguments.insert(arguments.end(), {"--library", KEST_CAMERA_LIBRARY});
    return camera.Start(KEST_PIPEWIRE_PROGRAM, arguments, ChildOutput::Separate);
}

// The camera's section under its real name, which the plugin and the served camera meet:
// nothing of an earlier run may be left in it.
void RemoveChannel(std::uint32_t camera) {
    shm_unlink(camera == 1 ? "/KestCamera.frames"
                           : ("/KestCamera." + std::to_string(camera) + ".frames").c_str());
}

std::string NodeName(std::uint32_t camera) {
    return camera == 1 ? "kest-camera" : "kest-camera-" + std::to_string(camera);
}

// Pulls the consumer's buffers until one satisfies `wanted`, for at most kPictureLimit;
// `last` keeps the last one read.
template <class Wanted>
::testing::AssertionResult PullUntil(GstAppSink* out, Picture& last, Wanted wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kPictureLimit;
    int buffers = 0;
    for (std::chrono::nanoseconds left = kPictureLimit; left > 0s;
         left = deadline - std::chrono::steady_clock::now()) {
        GstSample* sample = gst_app_sink_try_pull_sample(out, left.count());
        if (sample == nullptr)
            break;
        ++buffers;
        const bool taken = TakePicture(sample, last);
        gst_sample_unref(sample);
        if (!taken)
            return ::testing::AssertionFailure() << "a buffer did not map as its caps say";
        if (wanted(last))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << buffers << " buffers in " << kPictureLimit.count()
                                         << " s, the last " << Describe(last);
}

class ObsThroughPipeWire : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ObsThroughPipeWire, PipewiresrcShowsTheProgramThenThePlaceholder) {
    const ProgramCase& param = GetParam();
    RemoveChannel(param.camera);
    UsePrivateRegistry();
    gst_init(nullptr, nullptr);
    PrivatePipeWire session;
    ASSERT_TRUE(session.Start());
    ChildProcess camera;
    ASSERT_TRUE(StartCamera(camera, param.camera));
    const std::string node = NodeName(param.camera);
    ASSERT_TRUE(WaitUntil(kNodeLimit,
                          [&] {
                              return camera.HasExited() ||
                                     PipeWireDump().find("\"" + node + "\"") != std::string::npos;
                          }))
        << "the " << node << " node never appeared";
    ASSERT_FALSE(camera.HasExited()) << camera.Errors();

    ObsSession obs;
    ASSERT_TRUE(obs.Start(param.video));
    obs.ShowColour(kOrange);
    OutputOwner output{MakeOutput("kest_camera_output", param.camera)};
    ASSERT_NE(output.output, nullptr);
    ASSERT_TRUE(obs_output_start(output.output)) << obs_output_get_last_error(output.output);

    TestPipeline consumer;
    ASSERT_TRUE(consumer.Parse("pipewiresrc target-object=" + node +
                               " ! video/x-raw,format=BGRx,width=" + std::to_string(kWidth) +
                               ",height=" + std::to_string(kHeight) +
                               " ! appsink name=out max-buffers=2 drop=true"));
    consumer.Play();
    GstAppSink* out = GST_APP_SINK(consumer.Element("out"));
    Picture picture;
    EXPECT_TRUE(PullUntil(out, picture, [](const Picture& p) { return CentreShows(p, kOrange); }))
        << obs.Log();
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);

    obs_output_stop(output.output);
    EXPECT_TRUE(
        obs.WaitForLog("stopped feeding Kest Camera " + std::to_string(param.camera), kNodeLimit));
    ExpectedPictures expected;
    ::testing::AssertionResult placeholder = ::testing::AssertionFailure();
    EXPECT_TRUE(PullUntil(out, picture, [&](const Picture& p) {
        placeholder = expected.NotePlaceholder(SampleFormat::Rgb32, p.bgrx);
        return static_cast<bool>(placeholder);
    })) << placeholder.message();
    consumer.ReadBus(0ms);
    EXPECT_FALSE(consumer.Error()) << *consumer.Error();

    ASSERT_TRUE(camera.RequestStop());
    EXPECT_TRUE(camera.WaitFor(10s)) << "kest-pipewire did not stop";
    EXPECT_EQ(camera.Wait(), 0) << camera.Errors();
    RemoveChannel(param.camera);
}

// OBS's default NV12 program into another camera than the first, and I420 at a third of the
// frame's size into the first: the camera chosen carries through to its node.
INSTANTIATE_TEST_SUITE_P(
    Obs, ObsThroughPipeWire,
    ::testing::Values(ProgramCase{"Nv12IntoCamera3", {1280, 720, VIDEO_FORMAT_NV12}, 3},
                      ProgramCase{"I420IntoCamera1", {640, 360, VIDEO_FORMAT_I420}, 1}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::kest::camera::testing
