// A section of the channel's name that someone made before the camera, in a shape the camera
// must not accept: too small, read-only, or with a header of another layout. The running
// stream delivers the placeholder on every request, never crashes, and never writes a byte
// into the squatter's header. On windows the real name is used (resource lock frame_channel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "tests/channel_squatting/squatted_stream.h"
#include "tests/channel_squatting/squatter.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#ifndef _WIN32
#include <memory>

#include "platform/portable/testing.h"
#include "tests/channel_squatting/effective_user.h"
#endif

namespace velmora::kest::camera {
namespace {

using testing::Picture;

struct SquatCase {
    const char* name;
    DWORD size;
    bool readOnly;
    void (*spoil)(FrameChannelHeader& header);
};

void KeepHeader(FrameChannelHeader&) {}

#ifdef _WIN32
// Windows refuses a writable view of a section made read-only; Wine 8 maps it writable.
bool WritableViewOfTheSquattedSectionIsRefused() {
    HANDLE handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(kChannelBytes), kFrameChannelName);
    if (handle == nullptr)
        return true;
    void* view = MapViewOfFile(handle, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kChannelBytes);
    if (view != nullptr)
        UnmapViewOfFile(view);
    CloseHandle(handle);
    return view == nullptr;
}
#endif

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const SquatCase& squat, std::ostream* out) {
    *out << squat.name;
}

const SquatCase kCases[] = {
    {"OnePageShort", static_cast<DWORD>(kChannelBytes - 4096), false, KeepHeader},
    {"HeaderPageOnly", 4096, false, KeepHeader},
    {"ReadOnly", static_cast<DWORD>(kChannelBytes), true, KeepHeader},
    {"Version1", static_cast<DWORD>(kChannelBytes), false,
     [](FrameChannelHeader& header) { header.version = 1; }},
    {"FrameBytesOfAnotherSize", static_cast<DWORD>(kChannelBytes), false,
     [](FrameChannelHeader& header) { header.frameBytes = kFrameBytes + 4; }},
    {"FourSlots", static_cast<DWORD>(kChannelBytes), false,
     [](FrameChannelHeader& header) { header.slotCount = 4; }},
};

class SquattingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
#ifndef _WIN32
        portable::testing::UseManualClock(kStartTime);
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        portable::testing::UseSystemClock();
#endif
        testing::RemoveSection(kFrameChannelName);
    }

    static constexpr std::uint64_t kStartTime = 1000000000000ull;
};

class ChannelSquattingTest : public SquattingTest,
                             public ::testing::WithParamInterface<SquatCase> {};

TEST_P(ChannelSquattingTest, PlaceholderOnEveryRequestAndTheHeaderUntouched) {
    const SquatCase& squat = GetParam();
    testing::SquatterPlan plan{squat.size, squat.readOnly};
    testing::Squatter squatter(plan);
    ASSERT_TRUE(squatter.Made());
#ifdef _WIN32
    // A read-only section cannot be written by its maker either: it stays all zero.
    const bool writable = !squat.readOnly;
#else
    const bool writable = true;
#endif
    if (writable) {
        testing::WriteAcceptedChannelWithFrame(squatter.Bytes(), 0x7F);
        squat.spoil(*reinterpret_cast<FrameChannelHeader*>(squatter.Bytes().data()));
    }
    const std::vector<std::uint8_t> headerBefore(squatter.Bytes().begin(),
                                                 squatter.Bytes().begin() + kChannelHeaderBytes);
#ifdef _WIN32
    const bool readOnlyEnforced = WritableViewOfTheSquattedSectionIsRefused();
#endif

#ifndef _WIN32
    // Root may write whatever the mode bits say; a camera service is not root. It opens the
    // channel from its start on.
    std::unique_ptr<testing::EffectiveUser> asService;
    if (squat.readOnly)
        asService = std::make_unique<testing::EffectiveUser>(testing::kNobody);
#endif
    testing::SquattedStream stream;
    ASSERT_HR(stream.Start(), S_OK);
    const Picture placeholder = testing::PlaceholderPicture();
    for (int request = 0; request < 4; ++request) {
#ifndef _WIN32
        portable::testing::AdvanceClock(16666666);
#endif
        const Picture picture = stream.Request();
        ASSERT_EQ(picture.size(), placeholder.size()) << "request " << request;
        EXPECT_TRUE(picture == placeholder) << "request " << request << " is not the placeholder";
    }
#ifdef _WIN32
    if (squat.readOnly && !readOnlyEnforced) {
        GTEST_SKIP() << "Wine maps a read-only section writable, so the camera's header lands "
                        "in it; Windows refuses the view and the header stays as it was";
    }
#endif
    EXPECT_TRUE(std::equal(headerBefore.begin(), headerBefore.end(), squatter.Bytes().begin()))
        << "the camera wrote into the squatter's header";
}

INSTANTIATE_TEST_SUITE_P(Squats, ChannelSquattingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SquatCase>& info) {
                             return std::string(info.param.name);
                         });

// The same squatter with an acceptable header is taken at once: the cases above fail for
// the reason they name, not because this set-up can never deliver a frame.
TEST_F(SquattingTest, AnAcceptableSectionMadeFirstIsRead) {
    testing::Squatter squatter({static_cast<DWORD>(kChannelBytes)});
    ASSERT_TRUE(squatter.Made());
    testing::WriteAcceptedChannelWithFrame(squatter.Bytes(), 0x7F);

    testing::SquattedStream stream;
    ASSERT_HR(stream.Start(), S_OK);
    testing::WriteAcceptedChannelWithFrame(squatter.Bytes(), 0x7F, 2);
    const Picture picture = stream.Request();
    ASSERT_EQ(picture.size(), std::size_t{kFrameBytes});
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](BYTE b) { return b == 0x7F; }));
}

}  // namespace
}  // namespace velmora::kest::camera
