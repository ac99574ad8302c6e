// A producer process killed at random points, many times in a row, some of them inside its
// write of a slot, while the camera streams RGB32 through the whole activation chain: no
// sample ever mixes two pictures; after a kill the camera keeps the newest whole frame, then
// shows the placeholder once its timeout has passed; and the next producer is followed at
// once, whatever the dead one left in the slots' sequence words.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "server/library_exports.h"
#include "tests/stress/channel_peek.h"
#include "tests/stress/checked_frames.h"
#include "tests/stress/rgb32_camera.h"
#include "tests/stress/stress_control.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::SampleKind;

// Bounded by counts: some seconds on either target.
constexpr unsigned kRounds = 45;
// Every fourth kill is followed by a wait for the placeholder; the others go straight on to
// the next producer, so the camera meets it with the dead one's last frame still shown.
constexpr unsigned kPlaceholderEvery = 4;
constexpr Clock::duration kPlaceholderTimeout = 250ms;
// The camera's timer reads the platform's system time, this test the steady clock.
constexpr Clock::duration kClockSlack = 5ms;
// Bounds on samples and polls, never on time: each is far beyond what a slow machine needs.
constexpr unsigned kSamplesWhileAlive = 20000;
constexpr unsigned kSamplesUntilPlaceholder = 2000;
constexpr unsigned kKillerPolls = 120000;
// Samples between a producer's first publish and the first sample that shows one of its
// frames, not counting samples during which the producer could lap the camera's copy: a read
// fails only when each of its attempts is lapped, and lapping the newest slot takes the
// producer at least as many publishes as there are other slots. On a loaded machine the
// copy can be descheduled long enough for that; a camera that fails to follow does not
// need it.
constexpr unsigned kFollowLagBound = 8;
constexpr std::uint64_t kPublishesThatCanLap = kChannelSlotCount - 1;

constexpr std::uint64_t kIndexMask = 0xFFFFFFFFu;

std::uint64_t GenerationOf(std::uint64_t frame) {
    return frame >> 32;
}

enum class KillPoint {
    SoonAfterStart,   // before or just after its first frames
    WhilePublishing,  // at a random moment among full-speed publishes
    InsideSlotWrite,  // during a slot write that it never ends
};
constexpr const char* kPointNames[] = {"soon after start", "while publishing",
                                       "inside a slot write"};

struct Round {
    std::uint64_t generation = 0;
    bool restartNumbering = false;
    KillPoint point = KillPoint::WhilePublishing;
    unsigned framesBefore = 1;
    std::chrono::microseconds delay{0};
    bool waitForPlaceholder = false;
};

struct Figures {
    unsigned kills = 0;
    unsigned killsByPoint[3] = {0, 0, 0};
    // Kills that left odd a sequence word which the producer had changed: inside a write.
    unsigned oddWordsByPoint[3] = {0, 0, 0};
    unsigned followsSeen = 0;  // producers shown before their kill
    unsigned placeholdersReached = 0;
    unsigned samples = 0;
    unsigned followedAtNextSample = 0;
    unsigned longestFollowLag = 0;
    unsigned lappableSamples = 0;  // late samples not counted, see kPublishesThatCanLap
};

void BusyPause(std::chrono::microseconds length) {
    const auto end = Clock::now() + length;
    while (Clock::now() < end) {
    }
}

// What a sample may show after what the samples before it showed: frames never go back, a
// frame shown before the placeholder never returns after it, and the placeholder replaces a
// frame only once the timeout has passed since the request that took the frame.
class SampleJudge {
  public:
    ::testing::AssertionResult Take(SampleKind kind, std::uint64_t frame, Clock::time_point begun,
                                    Clock::time_point ended) {
        switch (kind) {
            case SampleKind::Torn:
                return ::testing::AssertionFailure() << "a sample mixes pictures";
            case SampleKind::Placeholder:
                if (lastFrame_ != 0 && !placeholderSinceFrame_ &&
                    ended - frameTakenAt_ < kPlaceholderTimeout - kClockSlack) {
                    return ::testing::AssertionFailure()
                           << "the placeholder replaced frame " << lastFrame_ << " after "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(ended -
                                                                                    frameTakenAt_)
                                  .count()
                           << " ms";
                }
                placeholderSinceFrame_ = true;
                return ::testing::AssertionSuccess();
            case SampleKind::WholeFrame:
                break;
        }
        if (frame < lastFrame_ || (frame == lastFrame_ && placeholderSinceFrame_)) {
            return ::testing::AssertionFailure()
                   << "frame " << frame << " after frame " << lastFrame_
                   << (placeholderSinceFrame_ ? " and the placeholder" : "");
        }
        if (frame != lastFrame_) {
            lastFrame_ = frame;
            frameTakenAt_ = begun;
            placeholderSinceFrame_ = false;
        }
        return ::testing::AssertionSuccess();
    }

    std::uint64_t LastFrame() const { return lastFrame_; }

  private:
    std::uint64_t lastFrame_ = 0;
    Clock::time_point frameTakenAt_{};
    bool placeholderSinceFrame_ = false;
};

class ProducerKillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        const testing::WideString name = testing::ProcessUniqueName("kest-kill-control");
        controlName_.assign(name.begin(), name.end());
        ASSERT_TRUE(control_.Create(controlName_));
        ASSERT_NO_FATAL_FAILURE(camera_.Start());
        // The first request makes the section, so that the producers find it and the test
        // can look into it.
        ASSERT_NO_FATAL_FAILURE(Sample());
        ASSERT_TRUE(peek_.Open());
    }

    void TearDown() override {
        control_.RequestStop();
        camera_.Close();
        // Released samples hand their buffers back on the platform's callback threads.
        EXPECT_TRUE(velmora::kest::testing::WaitUntil([] { return DllCanUnloadNow() == S_OK; }));
        testing::RemoveSection(kFrameChannelName);
        const testing::WideString name(controlName_.begin(), controlName_.end());
        testing::RemoveSection(name.c_str());
    }

    // The camera's own clock, on which its placeholder timeout runs: the system time, which
    // the portable layer's manual clock drives faster than real time.
    static Clock::time_point CameraNow() {
        return Clock::time_point(std::chrono::nanoseconds(MFGetSystemTime() * 100));
    }

    // One sample, judged; its kind and frame are kept for the caller.
    void Sample() {
        const Clock::time_point begun = CameraNow();
        lastKind_ = camera_.NextSample(lastFrame_);
        ++figures_.samples;
        ASSERT_TRUE(judge_.Take(lastKind_, lastFrame_, begun, CameraNow()))
            << "sample " << figures_.samples;
    }

    std::uint64_t SequenceOf(std::uint64_t frame) const {
        return firstSequence_[GenerationOf(frame)] + (frame & kIndexMask) - 1;
    }

    // A producer numbering again from 1 can publish the very sequence number that the camera
    // took last; the camera cannot tell that frame from the one it has, and follows from the
    // next.
    bool NewToTheCamera(std::uint64_t frame) const {
        const std::uint64_t shown = judge_.LastFrame();
        return shown == 0 || SequenceOf(frame) != SequenceOf(shown);
    }

    Round Plan(unsigned index) {
        Round round;
        round.generation = index + 1;
        round.point = static_cast<KillPoint>(index % 3);
        round.restartNumbering = (index / 3) % 2 == 1;
        round.waitForPlaceholder = index % kPlaceholderEvery == kPlaceholderEvery - 1;
        round.framesBefore = std::uniform_int_distribution<unsigned>(1, 12)(random_);
        const long longest = round.point == KillPoint::SoonAfterStart ? 80000 : 3000;
        round.delay =
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, longest)(random_));
        return round;
    }

    // Waits for the round's kill point, then kills. False when the producer ended by itself.
    bool KillAtPoint(testing::ChildProcess& producer, const Round& round,
                     const std::atomic<bool>& abandoned) {
        for (unsigned polls = 0;; ++polls) {
            if (producer.HasExited() || abandoned.load(std::memory_order_acquire))
                return false;
            const std::uint64_t published = control_.Published();
            const bool reached =
                round.point == KillPoint::SoonAfterStart ||
                (round.point == KillPoint::WhilePublishing &&
                 GenerationOf(published) == round.generation &&
                 (published & kIndexMask) >= round.framesBefore) ||
                (round.point == KillPoint::InsideSlotWrite && control_.InsideSlotWrite() != 0);
            if (reached)
                break;
            if (polls == kKillerPolls)
                return false;
            std::this_thread::sleep_for(500us);
        }
        BusyPause(round.delay);
        producer.Kill();
        return true;
    }

    void RunRound(const Round& round) {
        SCOPED_TRACE(::testing::Message() << "producer " << round.generation << ", killed "
                                          << kPointNames[static_cast<int>(round.point)]);
        control_.Clear();
        for (std::size_t slot = 0; slot < kChannelSlotCount; ++slot)
            wordsBefore_[slot] = peek_.SequenceWord(slot);
        firstSequence_.push_back(round.restartNumbering ? 1 : peek_.LatestSequence() + 1);
        testing::ChildProcess producer;
        const std::string frames = std::to_string(round.framesBefore);
        ASSERT_TRUE(producer.Start(
            testing::ProgramBesideThisOne("killed_producer"),
            {testing::ObjectNamespaceArgument(), controlName_, std::to_string(round.generation),
             round.restartNumbering ? "restart" : "continue",
             round.point == KillPoint::InsideSlotWrite ? "stall" : "run", frames}));

        // The camera answers requests all the while; the kill comes from another thread.
        std::atomic<bool> killerDone{false};
        std::atomic<bool> abandoned{false};
        bool killed = false;
        std::thread killer([&] {
            killed = KillAtPoint(producer, round, abandoned);
            killerDone.store(true, std::memory_order_release);
        });
        unsigned followFrom = 0;
        unsigned lag = 0;
        bool followed = false;
        for (unsigned i = 0; !killerDone.load(std::memory_order_acquire); ++i) {
            if (i == kSamplesWhileAlive) {
                abandoned.store(true, std::memory_order_release);
                killer.join();
                FAIL() << "the kill point never came";
            }
            const std::uint64_t publishedBefore = control_.Published();
            const bool published = GenerationOf(publishedBefore) == round.generation &&
                                   NewToTheCamera(publishedBefore);
            if (published && followFrom == 0)
                followFrom = i + 1;
            Sample();
            const std::uint64_t publishesDuring =
                published ? control_.Published() - publishedBefore : 0;
            if (HasFatalFailure()) {
                abandoned.store(true, std::memory_order_release);
                killer.join();
                return;
            }
            if (followed || followFrom == 0)
                continue;
            if (lastKind_ == SampleKind::WholeFrame &&
                GenerationOf(lastFrame_) == round.generation) {
                followed = true;
                ++figures_.followsSeen;
                figures_.followedAtNextSample += i + 1 == followFrom ? 1 : 0;
                figures_.longestFollowLag = std::max(figures_.longestFollowLag, lag);
                EXPECT_LE(lag, kFollowLagBound) << "the new producer was not followed at once";
            } else if (publishesDuring >= kPublishesThatCanLap) {
                ++figures_.lappableSamples;
            } else {
                ++lag;
            }
        }
        killer.join();
        ASSERT_TRUE(killed) << "the producer ended by itself with " << producer.Wait();
        EXPECT_EQ(producer.Wait(), -1);
        ++figures_.kills;
        ++figures_.killsByPoint[static_cast<int>(round.point)];
        ASSERT_NO_FATAL_FAILURE(CheckWhatTheDeadLeft(round));
    }

    // What the dead producer left, and what the camera shows of it until the next one.
    void CheckWhatTheDeadLeft(const Round& round) {
        bool oddWord = false;
        for (std::size_t slot = 0; slot < kChannelSlotCount; ++slot) {
            const std::uint64_t word = peek_.SequenceWord(slot);
            oddWord = oddWord || ((word & 1) != 0 && word != wordsBefore_[slot]);
        }
        figures_.oddWordsByPoint[static_cast<int>(round.point)] += oddWord ? 1 : 0;
        if (round.point == KillPoint::InsideSlotWrite) {
            EXPECT_TRUE(oddWord) << "killed inside a slot write, yet it left no odd sequence word";
        }

        // A frame whose sequence number the camera took last is not new to it (a producer
        // that numbers again from 1 can meet it); any other is taken by the next request.
        const std::uint64_t latest = peek_.LatestSequence();
        const std::uint64_t shown = judge_.LastFrame();
        const std::uint64_t published = control_.Published();
        const bool taken = latest != 0 && (shown == 0 || SequenceOf(shown) != latest);
        // The slot that the latest sequence names holds the whole frame of that number. Only
        // a producer numbering again from 1 may be killed inside its first write into that
        // very slot, before it stored a latest sequence of its own; the camera, which took
        // that number before, does not read the slot again.
        std::uint64_t newest = 0;
        if (taken || GenerationOf(published) == round.generation) {
            const std::size_t slot = latest % kChannelSlotCount;
            EXPECT_EQ(peek_.SequenceWord(slot) & 1, 0u);
            ASSERT_EQ(testing::ClassifySample(peek_.Slot(slot), camera_.Placeholder(), newest),
                      SampleKind::WholeFrame)
                << "the latest sequence names a slot without a whole frame";
            ASSERT_EQ(SequenceOf(newest), latest);
        }
        if (GenerationOf(published) == round.generation) {
            EXPECT_GE(newest, published);
            EXPECT_LE(newest, published + (round.point == KillPoint::InsideSlotWrite ? 0 : 1));
        }
        const std::uint64_t expected = taken ? newest : shown;
        const unsigned samples = round.waitForPlaceholder
                                     ? kSamplesUntilPlaceholder
                                     : std::uniform_int_distribution<unsigned>(1, 4)(random_);
        for (unsigned i = 0; i < samples; ++i) {
            ASSERT_NO_FATAL_FAILURE(Sample());
            if (lastKind_ == SampleKind::WholeFrame) {
                ASSERT_EQ(lastFrame_, expected) << "after the kill";
            }
            if (i == 0 && taken) {
                ASSERT_EQ(lastKind_, SampleKind::WholeFrame) << "the newest frame was not taken";
            }
            if (round.waitForPlaceholder) {
                if (lastKind_ == SampleKind::Placeholder) {
                    ++figures_.placeholdersReached;
                    return;
                }
                std::this_thread::sleep_for(5ms);
            }
        }
        EXPECT_FALSE(round.waitForPlaceholder) << "the placeholder never came";
    }

    std::string controlName_;
    testing::StressControl control_;
    testing::Rgb32Camera camera_;
    testing::ChannelPeek peek_;
    SampleJudge judge_;
    std::uint64_t wordsBefore_[kChannelSlotCount] = {};
    SampleKind lastKind_ = SampleKind::Torn;
    std::uint64_t lastFrame_ = 0;
    // By generation: the sequence number of its first frame (generation 0 is none).
    std::vector<std::uint64_t> firstSequence_{0};
    std::mt19937 random_{
        static_cast<std::mt19937::result_type>(::testing::UnitTest::GetInstance()->random_seed())};
    Figures figures_;
};

TEST_F(ProducerKillTest, CameraSurvivesProducersKilledMidFrame) {
    unsigned waits = 0;
    for (unsigned index = 0; index < kRounds && !HasFailure(); ++index) {
        const Round round = Plan(index);
        waits += round.waitForPlaceholder ? 1 : 0;
        RunRound(round);
    }
    const Figures& f = figures_;
    std::printf(
        "producer kills (seed %d): %u of %u survived; soon after start %u, while publishing %u, "
        "inside a slot write %u, of which %u, %u and %u left an odd sequence word; placeholder "
        "reached after %u of %u waits; %u samples; of %u producers shown before their kill, "
        "%u at the next sample, the others at most %u samples late (%u more samples during "
        "which the producer could lap the camera's copy)\n",
        ::testing::UnitTest::GetInstance()->random_seed(), f.kills, kRounds, f.killsByPoint[0],
        f.killsByPoint[1], f.killsByPoint[2], f.oddWordsByPoint[0], f.oddWordsByPoint[1],
        f.oddWordsByPoint[2], f.placeholdersReached, waits, f.samples, f.followsSeen,
        f.followedAtNextSample, f.longestFollowLag, f.lappableSamples);
    EXPECT_EQ(figures_.kills, kRounds);
    EXPECT_EQ(figures_.placeholdersReached, waits);
}

}  // namespace
}  // namespace velmora::kest::camera
