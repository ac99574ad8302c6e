// Portable: a section of the channel's name that another user made first. Anyone may make a
// POSIX shared-memory object under any free name, with modes of their choosing, where on
// Windows only a privileged creator may make a "Global\" one; so the camera takes an existing
// section only from its own user or root, and otherwise shows the placeholder without
// touching the section. Giving the object another owner needs root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "platform/portable/testing.h"
#include "tests/channel_squatting/effective_user.h"
#include "tests/channel_squatting/squatted_stream.h"
#include "tests/channel_squatting/squatter.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

using testing::Picture;

enum class Content { AcceptedWithFrame, Empty };
enum class Camera { ThisUser, Nobody };
enum class Delivers { Placeholder, Frame };

struct OwnerCase {
    const char* name;
    long owner;  // -1: this process's user
    unsigned mode;
    Content content;
    Camera camera;
    Delivers delivers;
};

constexpr long kThisUser = -1;
constexpr long kRoot = 0;
constexpr long kNobody = testing::kNobody;

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const OwnerCase& squat, std::ostream* out) {
    *out << squat.name;
}

const OwnerCase kCases[] = {
    {"NobodysPrivateSection", kNobody, 0600, Content::AcceptedWithFrame, Camera::ThisUser,
     Delivers::Placeholder},
    {"NobodysOpenSection", kNobody, 0666, Content::AcceptedWithFrame, Camera::ThisUser,
     Delivers::Placeholder},
    {"NobodysEmptySection", kNobody, 0666, Content::Empty, Camera::ThisUser, Delivers::Placeholder},
    // Root stands for the privileged creators that Windows lets make a global section.
    {"RootsSectionForACameraWithoutRoot", kRoot, 0666, Content::AcceptedWithFrame, Camera::Nobody,
     Delivers::Frame},
    {"OwnSection", kThisUser, 0660, Content::AcceptedWithFrame, Camera::ThisUser, Delivers::Frame},
};

class ForeignOwnerTest : public ::testing::TestWithParam<OwnerCase> {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "giving the section another owner needs root";
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
    }
    void TearDown() override { testing::RemoveSection(kFrameChannelName); }
};

TEST_P(ForeignOwnerTest, DeliversAndLeavesTheSectionAsItWas) {
    const OwnerCase& squat = GetParam();
    testing::SquatterPlan plan{static_cast<DWORD>(kChannelBytes)};
    plan.mode = squat.mode;
    plan.owner = squat.owner;
    testing::Squatter squatter(plan);
    ASSERT_TRUE(squatter.Made());
    if (squat.content == Content::AcceptedWithFrame)
        testing::WriteAcceptedChannelWithFrame(squatter.Bytes(), 0x7F);
    const std::vector<std::uint8_t> headerAtMaking(squatter.Bytes().begin(),
                                                   squatter.Bytes().begin() + kChannelHeaderBytes);

    // The camera opens the channel from its start on, as the user it runs as.
    std::unique_ptr<testing::EffectiveUser> asService;
    if (squat.camera == Camera::Nobody) {
        asService = std::make_unique<testing::EffectiveUser>(testing::kNobody);
        ASSERT_TRUE(asService->Active());
    }
    testing::SquattedStream stream;
    ASSERT_HR(stream.Start(), S_OK);
    if (squat.delivers == Delivers::Placeholder) {
        EXPECT_TRUE(
            std::equal(headerAtMaking.begin(), headerAtMaking.end(), squatter.Bytes().begin()))
            << "the camera's start wrote into a section it does not own";
    }
    // The squatter's mapping is the test's own: a frame published after the start.
    if (squat.content == Content::AcceptedWithFrame)
        testing::WriteAcceptedChannelWithFrame(squatter.Bytes(), 0x7F, 2);
    const std::vector<std::uint8_t> headerBefore(squatter.Bytes().begin(),
                                                 squatter.Bytes().begin() + kChannelHeaderBytes);
    const Picture placeholder = testing::PlaceholderPicture();
    const Picture frame(kFrameBytes, 0x7F);
    for (int request = 0; request < 3; ++request) {
        const Picture picture = stream.Request();
        ASSERT_EQ(picture.size(), placeholder.size()) << "request " << request;
        if (squat.delivers == Delivers::Placeholder)
            EXPECT_TRUE(picture == placeholder) << "request " << request;
        else
            EXPECT_TRUE(picture == frame) << "request " << request;
    }
    if (squat.delivers == Delivers::Placeholder) {
        EXPECT_TRUE(std::equal(headerBefore.begin(), headerBefore.end(), squatter.Bytes().begin()))
            << "the camera wrote into a section it does not own";
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, ForeignOwnerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::kest::camera
