// The camera's side of a channel whose section another process of its user truncates: a read
// running when it shrinks goes on over zero pages and is thrown away, a shrink between reads
// is seen before the next frame is read, the channel is let go either way, and it is mapped
// again once the producer has made it whole. Faults outside a guarded read keep going to the
// handler that was there before.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "channel/channel_read.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "channel/section_read_guard.h"
#include "producer/frame_producer.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

std::vector<std::uint8_t> Filled(std::uint8_t value) {
    return std::vector<std::uint8_t>(kFrameBytes, value);
}

// The section cut to `bytes` through a handle of its own, as another process would.
void Truncate(std::uint64_t bytes) {
    HANDLE handle = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kFrameChannelName);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ftruncate(portable::SectionDescriptor(handle), static_cast<off_t>(bytes)), 0);
    CloseHandle(handle);
}

class SectionShrinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_TRUE(camera_.Open());
    }
    void TearDown() override { testing::RemoveSection(kFrameChannelName); }

    // The producer makes the channel again, under the same name, and publishes into it.
    void RemakeAndPublish(std::uint8_t value) {
        testing::RemoveSection(kFrameChannelName);
        FrameProducer producer;
        ASSERT_TRUE(producer.Open());
        ASSERT_TRUE(producer.Publish(1, Filled(value), value));
    }

    // The frame the camera reads now, or nothing.
    bool ReadFrame(std::vector<std::uint8_t>& frame) {
        ChannelRead read(camera_);
        std::uint64_t stamp = 0;
        frame.assign(kFrameBytes, 0);
        return read.View().IsValid() && read.SectionWhole() &&
               read.View().ReadLatestFrame(frame, kFrameStride, stamp) && !read.Spoiled();
    }

    FrameChannel camera_;
};

TEST_F(SectionShrinkTest, AReadDuringWhichTheSectionShrinksRunsOnAndIsThrownAway) {
    FrameProducer producer;
    ASSERT_TRUE(producer.Open());
    ASSERT_TRUE(producer.Publish(2, Filled(0x5A), 7));  // slot 2, the last pages
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    bool consistent = false;
    bool spoiled = false;
    {
        ChannelRead read(camera_);
        ASSERT_TRUE(read.View().IsValid());
        ASSERT_TRUE(read.SectionWhole());
        std::uint64_t stamp = 0;
        consistent = read.View().ReadLatestFrameWith(
            [&](std::span<const std::uint8_t> slot, int) {
                std::memcpy(frame.data(), slot.data(), kFrameBytes / 2);
                Truncate(kChannelHeaderBytes + kFrameBytes);
                std::memcpy(frame.data() + kFrameBytes / 2, slot.data() + kFrameBytes / 2,
                            kFrameBytes / 2);
            },
            stamp);
        spoiled = read.Spoiled();
    }
    EXPECT_TRUE(spoiled);
    EXPECT_EQ(frame[0], 0x5A) << "the first half was read before the cut";
    EXPECT_EQ(frame[kFrameBytes - 1], 0) << "past the cut the read met zero pages";
    (void)consistent;  // whatever the sequence words said, a spoiled read counts for nothing
    EXPECT_TRUE(camera_.MappedBytes().empty()) << "the spoiled view was kept";

    // Short, the section cannot be mapped whole; made again, it is read again.
    EXPECT_FALSE(camera_.Open());
    ASSERT_NO_FATAL_FAILURE(RemakeAndPublish(0x33));
    ASSERT_TRUE(ReadFrame(frame));
    EXPECT_EQ(frame, Filled(0x33));
}

TEST_F(SectionShrinkTest, AShrinkBetweenReadsIsSeenBeforeTheNextFrameIsRead) {
    struct Case {
        const char* name;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {"to nothing: even the header is gone", 0},
        {"to the header's page", 4096},
        {"one page short", kChannelBytes - 4096},
        {"one byte short", kChannelBytes - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh section for each case, which the camera has not mapped yet.
        camera_.Close();
        ASSERT_NO_FATAL_FAILURE(RemakeAndPublish(0x11));
        std::vector<std::uint8_t> frame;
        ASSERT_TRUE(ReadFrame(frame));
        ASSERT_NO_FATAL_FAILURE(Truncate(c.bytes));
        EXPECT_FALSE(ReadFrame(frame));
        EXPECT_TRUE(camera_.MappedBytes().empty()) << "the short section was kept";
        EXPECT_FALSE(ReadFrame(frame)) << "mapped again while short";
        ASSERT_NO_FATAL_FAILURE(RemakeAndPublish(0x22));
        ASSERT_TRUE(ReadFrame(frame));
        EXPECT_EQ(frame, Filled(0x22));
    }
}

// Past a guarded read, a bus error is none of the guard's: the handler that was installed
// before it gets it. The check runs in a process of its own.
TEST(SectionReadGuardDeathTest, FaultsOutsideAGuardedReadGoToTheHandlerBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction before {};
            before.sa_handler = [](int) { _exit(42); };
            sigemptyset(&before.sa_mask);
            sigaction(SIGBUS, &before, nullptr);
            testing::UsePrivateObjectNamespace();
            testing::RemoveSection(kFrameChannelName);
            FrameChannel channel;
            if (!channel.Open())
                _exit(1);
            { SectionReadGuard installs(channel.MappedBytes()); }
            Truncate(0);
            // Unguarded: this touch of a page past the end must reach the handler above.
            const volatile std::uint8_t* last = channel.MappedBytes().data() + kChannelBytes - 1;
            (void)*last;
            _exit(2);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace velmora::kest::camera
