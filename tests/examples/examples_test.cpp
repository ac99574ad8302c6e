// The README's C and C++ examples run as a user runs them, against the camera's side of the
// channel under its real name: each must publish its sixty frames, the last one as it says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "tests/support/child_process.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

// libyuv's enlarging may take up to 2 off a colour.
constexpr int kTolerance = 2;

class ExamplesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::RemoveRealChannel();
        // Held open for the whole run: Windows drops a section with its last handle.
        ASSERT_TRUE(camera_.Open());
    }
    void TearDown() override { testing::RemoveRealChannel(); }

    std::vector<std::uint8_t> RunAndReadLast(const std::string& program) {
        const testing::ChildResult run = testing::RunChild(testing::ProgramBesideThisOne(program),
                                                           {}, testing::ChildOutput::Separate);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        const ChannelView view = ChannelView::Validate(camera_.MappedBytes());
        std::vector<std::uint8_t> frame(kFrameBytes);
        std::uint64_t stamp = 0;
        EXPECT_TRUE(view.ReadLatestFrame(frame, kFrameStride, stamp));
        EXPECT_EQ(view.LatestSequence(), 60u);
        EXPECT_EQ(stamp, 60u);
        return frame;
    }

    FrameChannel camera_;
};

void ExpectPixel(const std::vector<std::uint8_t>& frame, int x, int y,
                 std::vector<int> blueGreenRedAlpha, int tolerance) {
    const std::uint8_t* p = frame.data() + std::size_t(y) * kFrameStride + std::size_t(x) * 4;
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(p[c], blueGreenRedAlpha[c], tolerance) << "pixel " << x << "," << y;
}

TEST_F(ExamplesTest, TheCExampleSendsItsGradient) {
    const std::vector<std::uint8_t> frame = RunAndReadLast("feed_camera_c");
    // 1280x720 fills the frame; blue is 60 x 4 in the last frame.
    ExpectPixel(frame, 0, 0, {240, 0, 0, 255}, kTolerance);
    ExpectPixel(frame, 1919, 0, {240, 0, 255, 255}, kTolerance);
    ExpectPixel(frame, 0, 1079, {240, 255, 0, 255}, kTolerance);
    ExpectPixel(frame, 960, 540, {240, 128, 128, 255}, kTolerance + 1);
}

TEST_F(ExamplesTest, TheCppExampleSendsItsBgrFramesWithBars) {
    const std::vector<std::uint8_t> frame = RunAndReadLast("feed_camera_cpp");
    ExpectPixel(frame, 239, 540, {0, 0, 0, 255}, 0);
    ExpectPixel(frame, 1680, 540, {0, 0, 0, 255}, 0);
    ExpectPixel(frame, 240, 0, {200, 240, 40, 255}, kTolerance);
    ExpectPixel(frame, 1679, 1079, {200, 240, 40, 255}, kTolerance);
}

}  // namespace
}  // namespace velmora::kest::camera
