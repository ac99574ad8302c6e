// The camera, streaming RGB32 through its whole activation chain, while another process of
// its user truncates the channel's section: before a request, and at random moments while
// requests read it. Every request is answered with a whole frame or the placeholder, the
// short section ends in the placeholder, and a producer that makes the channel again is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"
#include "server/library_exports.h"
#include "tests/stress/checked_frames.h"
#include "tests/stress/rgb32_camera.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera {
namespace {

using testing::SampleKind;

// Past the placeholder timeout at the camera's frame time, with room to spare.
constexpr unsigned kSamplesUntilPlaceholder = 40;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kRacedRounds = 6;
#else
constexpr unsigned kRacedRounds = 30;
#endif

void Truncate(std::uint64_t bytes) {
    HANDLE handle = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kFrameChannelName);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ftruncate(portable::SectionDescriptor(handle), static_cast<off_t>(bytes)), 0);
    CloseHandle(handle);
}

class SectionShrinkStressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_NO_FATAL_FAILURE(camera_.Start());
        std::uint64_t frame = 0;
        ASSERT_EQ(camera_.NextSample(frame), SampleKind::Placeholder);
    }
    void TearDown() override {
        camera_.Close();
        EXPECT_TRUE(velmora::kest::testing::WaitUntil([] { return DllCanUnloadNow() == S_OK; }));
        testing::RemoveSection(kFrameChannelName);
    }

    // The producer publishes `frame`, into a channel made again when `remake` (the camera has
    // let the short one go), and the next request shows it.
    void PublishAndFollow(std::uint64_t frame, bool remake) {
        if (remake)
            testing::RemoveSection(kFrameChannelName);
        FrameProducer producer;
        ASSERT_TRUE(producer.Open());
        ASSERT_TRUE(producer.Publish(frame, painter_.Paint(frame), frame));
        std::uint64_t shown = 0;
        ASSERT_EQ(camera_.NextSample(shown), SampleKind::WholeFrame);
        ASSERT_EQ(shown, frame);
    }

    // Every request answered, with no mixed picture, until the placeholder comes.
    void PlaceholderComes() {
        for (unsigned i = 0; i < kSamplesUntilPlaceholder; ++i) {
            std::uint64_t frame = 0;
            const SampleKind kind = camera_.NextSample(frame);
            ASSERT_NE(kind, SampleKind::Torn) << "request " << i;
            if (kind == SampleKind::Placeholder)
                return;
        }
        FAIL() << "the placeholder never came";
    }

    testing::Rgb32Camera camera_;
    testing::CheckedFramePainter painter_;
};

TEST_F(SectionShrinkStressTest,
       AShrinkBetweenRequestsEndsInThePlaceholderAndARemadeChannelIsShown) {
    const std::uint64_t sizes[] = {0, 4096, kChannelHeaderBytes + 2 * kFrameBytes,
                                   kChannelBytes - 1};
    std::uint64_t frame = 1;
    ASSERT_NO_FATAL_FAILURE(PublishAndFollow(frame, false));
    for (std::uint64_t bytes : sizes) {
        SCOPED_TRACE(::testing::Message() << "cut to " << bytes << " bytes");
        // A new frame waits, so that the next request reads one.
        {
            FrameProducer producer;
            ASSERT_TRUE(producer.Open());
            ++frame;
            ASSERT_TRUE(producer.Publish(frame, painter_.Paint(frame), frame));
        }
        ASSERT_NO_FATAL_FAILURE(Truncate(bytes));
        ASSERT_NO_FATAL_FAILURE(PlaceholderComes());
        ASSERT_NO_FATAL_FAILURE(PublishAndFollow(++frame, true));
    }
}

// A cut while the producer is silent, with no new frame to read: the camera lets the short
// section go all the same, so that a channel made anew under the same name is shown.
TEST_F(SectionShrinkStressTest, ACutWithNothingNewIsLetGoAndARemadeChannelIsShown) {
    std::uint64_t frame = 1;
    ASSERT_NO_FATAL_FAILURE(PublishAndFollow(frame, false));
    ASSERT_NO_FATAL_FAILURE(Truncate(kChannelHeaderBytes + kFrameBytes / 2));
    ASSERT_NO_FATAL_FAILURE(PlaceholderComes());
    ASSERT_NO_FATAL_FAILURE(PublishAndFollow(++frame, true));
}

// A writer keeps publishing into the slots, then cuts the section at a random moment, most
// likely while a request reads a frame; the camera's requests go on throughout.
TEST_F(SectionShrinkStressTest, AShrinkWhileRequestsReadIsAnsweredToTheEnd) {
    std::mt19937 random(
        static_cast<std::mt19937::result_type>(::testing::UnitTest::GetInstance()->random_seed()));
    std::uint64_t frame = 1;
    for (unsigned round = 0; round < kRacedRounds && !HasFailure(); ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_NO_FATAL_FAILURE(PublishAndFollow(frame++, round != 0));
        const unsigned framesBeforeCut = std::uniform_int_distribution<unsigned>(1, 200)(random);
        std::atomic<bool> cut{false};
        std::thread writer([&, first = frame] {
            FrameProducer producer;
            if (producer.Open()) {
                for (std::uint64_t next = first; next < first + framesBeforeCut; ++next)
                    producer.Publish(next, painter_.Paint(next), next);
            }
            Truncate(kChannelHeaderBytes + kFrameBytes / 2);
            cut = true;
        });
        // Bounded by count: the writer's frames take far fewer requests than this.
        bool answered = true;
        for (unsigned i = 0; i < 100000 && !cut && answered; ++i) {
            std::uint64_t shown = 0;
            answered = camera_.NextSample(shown) != SampleKind::Torn;
        }
        writer.join();
        ASSERT_TRUE(answered) << "a request went unanswered or mixed pictures";
        frame += framesBeforeCut;
        ASSERT_NO_FATAL_FAILURE(PlaceholderComes());
    }
}

}  // namespace
}  // namespace velmora::kest::camera
