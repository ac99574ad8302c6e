// The plugin in Debian's libobs: OBS's program, a colour source, reaches the camera's samples
// through the output in every format OBS sends; the output starts, stops and starts again,
// says whether an app reads the camera, stamps frames with OBS's time, refuses a camera
// another producer holds with the SDK's text, and is driven from its Tools dialog; OBS's
// virtual camera is Kest Camera only where no other output has its id.
#include <unistd.h>
#include <util/platform.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "channel/camera_channel_name.h"
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "producer/producer_client.h"
#include "tests/kest_camera_obs/camera_reader.h"
#include "tests/kest_camera_obs/obs_output.h"
#include "tests/kest_camera_obs/obs_session.h"

namespace velmora::kest::camera::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kFrameLimit = 20s;
// OBS's GPU conversion to YUV (in its own shaders, from its linear blend) and the SDK's back,
// each rounding; a plane read in another layout is off by far more.
constexpr int kTolerance = 8;
constexpr Colour kOrange{230, 120, 20};
constexpr Colour kTeal{20, 160, 150};

// Whether a producer could take the camera now: the output's hold on it has ended.
bool CameraIsFree(std::uint32_t camera) {
    ProducerClient other;
    return other.Open(camera) == KEST_PRODUCER_OK;
}

class ProgramFormats : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramFormats, ColourSourceReachesTheCamerasSamples) {
    const ProgramCase& param = GetParam();
    ObsSession obs;
    ASSERT_TRUE(obs.Start(param.video));
    obs.ShowColour(kOrange);
    OutputOwner output{MakeOutput("kest_camera_output", param.camera)};
    ASSERT_NE(output.output, nullptr);
    ASSERT_TRUE(obs_output_start(output.output)) << obs_output_get_last_error(output.output);

    CameraReader reader;
    ASSERT_TRUE(reader.Start(param.camera));
    EXPECT_TRUE(reader.WaitForColour(kOrange, kTolerance, kFrameLimit)) << obs.Log();
}

// The 8-bit colour formats OBS's settings offer: NV12 (its default), I420, I444 and RGB
// (BGRA), each taken as it comes, at sizes from below to at the frame's. (OBS's 10-bit
// program, converted for the output by OBS, comes out of headless libobs with its transfer
// applied twice, so its colour says nothing of the output; frame_layout_test covers what
// the output asks OBS for there.)
INSTANTIATE_TEST_SUITE_P(Obs, ProgramFormats,
                         ::testing::Values(ProgramCase{"Nv12", {1280, 720, VIDEO_FORMAT_NV12}, 1},
                                           ProgramCase{"I420", {640, 360, VIDEO_FORMAT_I420}, 2},
                                           ProgramCase{"I444", {1280, 720, VIDEO_FORMAT_I444}, 3},
                                           ProgramCase{"Bgra", {1920, 1080, VIDEO_FORMAT_BGRA}, 4}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return info.param.name;
                         });

TEST(CameraOutput, StartsStopsAndStartsAgain) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kOrange);
    OutputOwner output{MakeOutput("kest_camera_output", 6)};
    CameraReader reader;
    ASSERT_TRUE(reader.Start(6));

    ASSERT_TRUE(obs_output_start(output.output));
    ASSERT_TRUE(reader.WaitForColour(kOrange, kTolerance, kFrameLimit));
    EXPECT_FALSE(CameraIsFree(6));

    obs_output_stop(output.output);
    EXPECT_TRUE(obs.WaitForLog("stopped feeding Kest Camera 6", kFrameLimit));
    EXPECT_TRUE(CameraIsFree(6));

    obs.ShowColour(kTeal);
    ASSERT_TRUE(obs_output_start(output.output)) << obs_output_get_last_error(output.output);
    EXPECT_TRUE(reader.WaitForColour(kTeal, kTolerance, kFrameLimit)) << obs.Log();
}

TEST(CameraOutput, SaysWhetherAnAppReadsTheCamera) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kOrange);
    OutputOwner output{MakeOutput("kest_camera_output", 7)};
    ASSERT_TRUE(obs_output_start(output.output));
    ASSERT_TRUE(obs.WaitForLog("Kest Camera 7 has no consumer", kFrameLimit)) << obs.Log();
    EXPECT_EQ(obs.Log().find("an app reads Kest Camera 7"), std::string::npos);

    CameraReader reader;
    ASSERT_TRUE(reader.Start(7));
    ASSERT_TRUE(reader.WaitForColour(kOrange, kTolerance, kFrameLimit));
    EXPECT_TRUE(obs.WaitForLog("an app reads Kest Camera 7", kFrameLimit)) << obs.Log();
}

// The stamp the camera reads with each frame is OBS's own frame time: on OBS's clock, at
// most a moment old, and frames apart by whole frame intervals.
TEST(CameraOutput, FramesCarryObsTimestamps) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kOrange);
    OutputOwner output{MakeOutput("kest_camera_output", 8)};
    ASSERT_TRUE(obs_output_start(output.output));

    FrameChannel channel(CameraChannelName(8));
    ASSERT_TRUE(channel.Open());
    std::vector<std::uint8_t> frame(kFrameBytes);
    std::vector<std::uint64_t> stamps;
    const auto deadline = std::chrono::steady_clock::now() + kFrameLimit;
    while (stamps.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        const ChannelView view = ChannelView::Validate(channel.MappedBytes());
        std::uint64_t stamp = 0;
        if (view.IsValid() && view.LatestSequence() != 0 &&
            view.ReadLatestFrame(frame, kFrameStride, stamp) &&
            (stamps.empty() || stamp != stamps.back())) {
            const std::uint64_t now = os_gettime_ns();
            EXPECT_LE(stamp, now);
            EXPECT_LT(now - stamp, 2'000'000'000u);
            stamps.push_back(stamp);
        }
        std::this_thread::yield();
    }
    ASSERT_EQ(stamps.size(), 3u) << obs.Log();
    const std::uint64_t interval = obs_get_frame_interval_ns();
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        ASSERT_GT(stamps[i], stamps[i - 1]);
        const std::uint64_t apart = stamps[i] - stamps[i - 1];
        const std::uint64_t frames = (apart + interval / 2) / interval;
        EXPECT_GE(frames, 1u);
        // OBS's frame times are whole intervals from its start, to its clock's rounding.
        EXPECT_LE(apart > frames * interval ? apart - frames * interval : frames * interval - apart,
                  1000u)
            << apart << " ns between frames of " << interval << " ns";
    }
}

TEST(CameraOutput, RefusesACameraAnotherProducerHoldsWithTheSdksText) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kOrange);
    ProducerClient holder;
    ASSERT_EQ(holder.Open(3), KEST_PRODUCER_OK);
    const std::string message = ProducerClient::Message(KEST_PRODUCER_CAMERA_BUSY, 3);

    OutputOwner output{MakeOutput("kest_camera_output", 3)};
    EXPECT_FALSE(obs_output_start(output.output));
    ASSERT_NE(obs_output_get_last_error(output.output), nullptr);
    EXPECT_EQ(obs_output_get_last_error(output.output), message);
    EXPECT_TRUE(obs.WaitForLog(message, 0ms)) << obs.Log();
    EXPECT_FALSE(obs_output_active(output.output));
}

// The Tools dialog as OBS's properties window drives it: the source's properties got once
// when the window opens, the number set into the source's settings, the button clicked, and
// the same properties drawn again.
class ToolsDialog {
  public:
    ToolsDialog() {
        obs_data_t* settings = obs_data_create();
        source_ = obs_source_create_private("kest_camera_settings", "Kest Camera", settings);
        obs_data_release(settings);
        if (source_ != nullptr)
            properties_ = obs_source_properties(source_);
    }
    ~ToolsDialog() {
        obs_properties_destroy(properties_);
        obs_source_release(source_);
    }

    bool Made() const { return source_ != nullptr && properties_ != nullptr; }
    void ChooseCamera(std::uint32_t camera) {
        obs_data_t* settings = obs_data_create();
        obs_data_set_int(settings, "camera", camera);
        obs_source_update(source_, settings);
        obs_data_release(settings);
    }
    void Click() {
        if (obs_property_t* button = Property("toggle")) {
            EXPECT_TRUE(obs_property_button_clicked(button, source_));
        }
    }
    std::string Button() { return Description("toggle"); }
    std::string Status() { return Description("status"); }
    obs_text_info_type StatusType() {
        obs_property_t* line = Property("status");
        return line != nullptr ? obs_property_text_info_type(line) : OBS_TEXT_INFO_NORMAL;
    }

  private:
    obs_property_t* Property(const char* name) {
        obs_property_t* property = obs_properties_get(properties_, name);
        if (property == nullptr)
            ADD_FAILURE() << "the dialog has no property " << name;
        return property;
    }
    std::string Description(const char* name) {
        obs_property_t* property = Property(name);
        const char* text = property != nullptr ? obs_property_description(property) : nullptr;
        return text != nullptr ? text : "";
    }

    obs_source_t* source_ = nullptr;
    obs_properties_t* properties_ = nullptr;
};

TEST(ToolsDialog, StartsAndStopsTheChosenCamera) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kTeal);
    ToolsDialog dialog;
    ASSERT_TRUE(dialog.Made());
    EXPECT_EQ(dialog.Button(), "Start");
    dialog.ChooseCamera(5);
    CameraReader reader;
    ASSERT_TRUE(reader.Start(5));

    dialog.Click();
    EXPECT_EQ(dialog.Button(), "Stop");
    EXPECT_NE(dialog.Status().find("Feeding Kest Camera 5"), std::string::npos) << dialog.Status();
    EXPECT_TRUE(reader.WaitForColour(kTeal, kTolerance, kFrameLimit)) << obs.Log();

    dialog.Click();
    EXPECT_EQ(dialog.Button(), "Start");
    EXPECT_TRUE(obs.WaitForLog("stopped feeding Kest Camera 5", kFrameLimit));
    EXPECT_TRUE(CameraIsFree(5));
}

TEST(ToolsDialog, ShowsTheSdksTextForABusyCamera) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kTeal);
    ProducerClient holder;
    ASSERT_EQ(holder.Open(2), KEST_PRODUCER_OK);
    ToolsDialog dialog;
    ASSERT_TRUE(dialog.Made());
    dialog.ChooseCamera(2);

    dialog.Click();
    const std::string message = ProducerClient::Message(KEST_PRODUCER_CAMERA_BUSY, 2);
    EXPECT_EQ(dialog.Status(), message);
    EXPECT_EQ(dialog.StatusType(), OBS_TEXT_INFO_ERROR);
    EXPECT_EQ(dialog.Button(), "Start");
    EXPECT_TRUE(obs.WaitForLog(message, 0ms)) << obs.Log();

    // Once the other producer lets go, the same click starts it.
    holder.Close();
    dialog.Click();
    EXPECT_EQ(dialog.Button(), "Stop") << dialog.Status();
    EXPECT_EQ(dialog.StatusType(), OBS_TEXT_INFO_NORMAL);
}

// The camera chosen is the one the next run of OBS starts with, in the dialog and for the
// virtual camera.
TEST(ToolsDialog, KeepsTheChosenCameraForTheNextRun) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kest-obs-choice-" + std::to_string(getpid()));
    struct Removed {
        std::filesystem::path path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    {
        ObsSession obs;
        ASSERT_TRUE(obs.Start({}, false, folder));
        ToolsDialog dialog;
        dialog.ChooseCamera(6);
    }
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}, false, folder));
    obs.ShowColour(kTeal);
    CameraReader reader;
    ASSERT_TRUE(reader.Start(6));
    OutputOwner output{MakeOutput("virtualcam_output", 0)};
    ASSERT_TRUE(obs_output_start(output.output)) << obs_output_get_last_error(output.output);
    EXPECT_TRUE(reader.WaitForColour(kTeal, kTolerance, kFrameLimit)) << obs.Log();
}

// What OBS's frontend reads, once the modules' post-load hooks have run, to offer "Start
// Virtual Camera".
bool VirtualCameraOffered() {
    obs_data_t* data = obs_get_private_data();
    const bool offered = obs_data_get_bool(data, "vcamEnabled");
    obs_data_release(data);
    return offered;
}

// OBS's "Start Virtual Camera" makes an output of the virtual camera's id without settings and
// starts it.
TEST(VirtualCamera, IsKestCameraWhereNoOtherOutputHasTheId) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}));
    obs.ShowColour(kOrange);
    EXPECT_STREQ(obs_output_get_display_name("virtualcam_output"), "Kest Camera");
    EXPECT_NE(obs_get_output_flags("virtualcam_output") & OBS_OUTPUT_VIDEO, 0u);
    EXPECT_TRUE(VirtualCameraOffered());
    {
        // The camera chosen in the Tools dialog is the one the virtual camera feeds.
        ToolsDialog dialog;
        dialog.ChooseCamera(4);
    }
    CameraReader reader;
    ASSERT_TRUE(reader.Start(4));
    OutputOwner output{MakeOutput("virtualcam_output", 0)};
    ASSERT_TRUE(obs_output_start(output.output)) << obs_output_get_last_error(output.output);
    EXPECT_TRUE(reader.WaitForColour(kOrange, kTolerance, kFrameLimit)) << obs.Log();
}

TEST(VirtualCamera, LeavesTheIdToAnOutputThatHasIt) {
    ObsSession obs;
    ASSERT_TRUE(obs.Start({}, /*otherVirtualCamera=*/true));
    EXPECT_STREQ(obs_output_get_display_name("virtualcam_output"), "Other Virtual Camera");
    EXPECT_STREQ(obs_output_get_display_name("kest_camera_output"), "Kest Camera");
    // What offers the other one is its own module's business.
    EXPECT_FALSE(VirtualCameraOffered());
    EXPECT_TRUE(obs.WaitForLog("another virtual camera is OBS's", 0ms)) << obs.Log();
}

}  // namespace
}  // namespace velmora::kest::camera::testing
