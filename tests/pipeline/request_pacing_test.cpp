// A consumer asking without pause gets samples at the mode's rate: a request at the rate is
// answered within its call, one sooner waits for the next frame time and is answered then,
// in order and with its token; stop and shutdown end what waits. On the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "com/module_lifetime.h"
#include "pipeline/request_pacer.h"
#include "pipeline/stream_clocks.h"
#include "pipeline/video_format.h"
#include "platform/com_object.h"
#include "platform/portable/testing.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeStream;
using testing::NextEvent;
using testing::SampleOf;
using testing::StreamParts;

// A token whose last release shows.
class WatchedToken final : public ComObject<WatchedToken, Implements<IUnknown, IID_IUnknown>> {
  public:
    explicit WatchedToken(std::atomic<int>* released) : released_(released) {}

  private:
    friend ComObject;
    ~WatchedToken() { released_->fetch_add(1); }
    std::atomic<int>* released_;
};

// kVideoModes' indexes of a 60 and a 30 fps mode.
constexpr std::size_t kMode60 = 0;
constexpr std::size_t kMode30 = 3;

// Nanoseconds of one frame time: the sample duration's 100 ns units.
std::uint64_t FrameNanoseconds(std::size_t mode) {
    return static_cast<std::uint64_t>(SampleDurationOf(kVideoModes[mode])) * 100;
}

// What making a sample costs on the manual clock: the hook moves it on by this much.
std::atomic<std::uint64_t> sampleCost{0};
void SpendSampleCost() {
    portable::testing::AdvanceClock(sampleCost.load());
}

// The platform's timers count whole milliseconds.
constexpr std::uint64_t kTimerRounding = 1'000'000;

class RequestPacingTest : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        portable::testing::UseManualClock(kStartTime);
        ASSERT_HR(MakeStream(&parts_), S_OK);
        ASSERT_HR(testing::SelectMode(parts_, GetParam()), S_OK);
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        DrainEventTypes(Stream());
    }
    void TearDown() override {
        sampleWorkHook = nullptr;
        sampleCost = 0;
        portable::testing::ResetFaults();
        if (parts_.stream)
            testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
        parts_ = {};
        portable::testing::UseSystemClock();
        testing::RemoveSection(kFrameChannelName);
    }

    KestCameraStream* Stream() const { return parts_.stream.Get(); }
    std::uint64_t Frame() const { return FrameNanoseconds(GetParam()); }

    // The token a queued sample carries (null for none), or nothing queued.
    struct Answer {
        bool queued = false;
        IUnknown* token = nullptr;
        LONGLONG time = 0;
    };
    Answer TakeAnswer() {
        Answer answer;
        EXPECT_TRUE(portable::testing::WaitForCallbacks());
        ComPtr<IMFMediaEvent> event = NextEvent(Stream());
        if (!event)
            return answer;
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        EXPECT_EQ(type, static_cast<MediaEventType>(MEMediaSample));
        ComPtr<IMFSample> sample = SampleOf(event.Get());
        if (!sample)
            return answer;
        answer.queued = true;
        sample->GetSampleTime(&answer.time);
        ComPtr<IUnknown> token;
        if (SUCCEEDED(sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, token.PutVoid())))
            answer.token = token.Get();  // compared only
        return answer;
    }

    static constexpr std::uint64_t kStartTime = 2'000'000'000'000;
    // Counts the tokens let go. An answered token travels with its sample, which the
    // platform's pool keeps after its consumer lets it go until it answers again or the pool
    // goes: the count outlives the stream.
    std::atomic<int> released_{0};
    StreamParts parts_;
};

// How long after the last sample a request comes, as a share of the frame time, and whether
// it is answered within its call.
struct Spacing {
    const char* name;
    std::uint64_t numerator;
    std::uint64_t denominator;
    std::int64_t offset;  // nanoseconds added
    bool withinTheCall;
};

TEST_P(RequestPacingTest, ARequestAtTheRateIsAnsweredWithinTheCallOneSoonerAtTheNextFrameTime) {
    const Spacing spacings[] = {
        {"a whole frame time", 1, 1, 0, true},
        {"three quarters of one", 3, 4, 100, true},
        {"just short of three quarters", 3, 4, -100, false},
        {"at once", 0, 1, 0, false},
    };
    for (const Spacing& spacing : spacings) {
        SCOPED_TRACE(spacing.name);
        // A sample answered within its call, after a gap long enough for the schedule to
        // start anew, then the request under test.
        portable::testing::AdvanceClock(Frame() * 3);
        ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
        const Answer first = TakeAnswer();
        ASSERT_TRUE(first.queued);
        const std::uint64_t gap = Frame() * spacing.numerator / spacing.denominator;
        portable::testing::AdvanceClock(gap + spacing.offset);
        ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
        if (spacing.withinTheCall) {
            EXPECT_TRUE(NextEvent(Stream())) << "not answered within the call";
            continue;
        }
        EXPECT_FALSE(NextEvent(Stream())) << "answered before the next frame time";
        // The timer waits whole milliseconds, rounded down: nothing a millisecond before the
        // next frame time, the sample by that time, bearing that frame time.
        const std::uint64_t due = static_cast<std::uint64_t>(first.time) * 100 + Frame();
        portable::testing::SetClock(due - kTimerRounding);
        EXPECT_FALSE(TakeAnswer().queued) << "answered a millisecond before the frame time";
        portable::testing::SetClock(due);
        const Answer paced = TakeAnswer();
        ASSERT_TRUE(paced.queued) << "not answered by its frame time";
        EXPECT_EQ(static_cast<std::uint64_t>(paced.time) * 100, due);
        EXPECT_TRUE(DrainEventTypes(Stream()).empty());
    }
}

TEST_P(RequestPacingTest, WaitingRequestsAreAnsweredOnePerFrameTimeInOrderWithTheirTokens) {
    std::vector<ComPtr<WatchedToken>> tokens;
    for (int i = 0; i < 5; ++i)
        tokens.push_back(ComPtr<WatchedToken>::Adopt(new WatchedToken(&released_)));
    for (const auto& token : tokens)
        ASSERT_HR(Stream()->RequestSample(token.Get()), S_OK);
    Answer answer = TakeAnswer();
    ASSERT_TRUE(answer.queued);
    EXPECT_EQ(answer.token, static_cast<IUnknown*>(tokens[0].Get()));
    EXPECT_FALSE(TakeAnswer().queued) << "more than one sample without the clock moving";
    LONGLONG lastTime = answer.time;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "request " << i);
        portable::testing::AdvanceClock(Frame() + kTimerRounding);
        answer = TakeAnswer();
        ASSERT_TRUE(answer.queued);
        EXPECT_EQ(answer.token, static_cast<IUnknown*>(tokens[i].Get()));
        EXPECT_GE(answer.time - lastTime, static_cast<LONGLONG>(Frame() / 100));
        lastTime = answer.time;
        EXPECT_FALSE(TakeAnswer().queued) << "more than one sample in a frame time";
    }
}

TEST_P(RequestPacingTest, BeyondTheBoundARequestIsRefusedAndItsTokenNotKept) {
    ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);  // answered at once
    for (std::size_t i = 0; i < RequestPacer::kMostWaiting; ++i)
        ASSERT_HR(Stream()->RequestSample(nullptr), S_OK) << "request " << i;
    {
        auto token = ComPtr<WatchedToken>::Adopt(new WatchedToken(&released_));
        EXPECT_HR(Stream()->RequestSample(token.Get()), MF_E_NOTACCEPTING);
    }
    EXPECT_EQ(released_.load(), 1);
    // The ones kept are still answered, one per frame time.
    for (std::size_t i = 0; i <= RequestPacer::kMostWaiting; ++i) {
        EXPECT_TRUE(TakeAnswer().queued) << "sample " << i;
        portable::testing::AdvanceClock(Frame() + kTimerRounding);
    }
    EXPECT_FALSE(TakeAnswer().queued);
}

enum class Ending { Stop, Pause, Shutdown };

TEST_P(RequestPacingTest, StopAndShutdownDeliverNothingAfterwardsAndReleaseEveryToken) {
    for (const Ending ending : {Ending::Stop, Ending::Pause, Ending::Shutdown}) {
        SCOPED_TRACE(static_cast<int>(ending));
        // A stream of its own for each ending, so that no token of an earlier one is left.
        if (parts_.stream)
            testing::ShutDownAsTheSourceDoes(Stream());
        parts_ = {};
        ASSERT_TRUE(portable::testing::WaitForCallbacks());
        ASSERT_HR(MakeStream(&parts_), S_OK);
        ASSERT_HR(testing::SelectMode(parts_, GetParam()), S_OK);
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        DrainEventTypes(Stream());
        portable::testing::AdvanceClock(Frame() * 2);
        released_ = 0;
        constexpr int kRequests = 4;
        for (int i = 0; i < kRequests; ++i) {
            auto token = ComPtr<WatchedToken>::Adopt(new WatchedToken(&released_));
            ASSERT_HR(Stream()->RequestSample(token.Get()), S_OK);
        }
        // The first is answered at once; its token stays with its sample, back in the pool.
        EXPECT_EQ(DrainEventTypes(Stream()),
                  std::vector<MediaEventType>{static_cast<MediaEventType>(MEMediaSample)});
        ASSERT_TRUE(portable::testing::WaitForCallbacks());
        if (ending == Ending::Shutdown) {
            testing::ShutDownAsTheSourceDoes(Stream());
        } else {
            ASSERT_HR(Stream()->SetStreamState(ending == Ending::Stop ? MF_STREAM_STATE_STOPPED
                                                                      : MF_STREAM_STATE_PAUSED),
                      S_OK);
        }
        EXPECT_EQ(released_.load(), kRequests - 1) << "a waiting token was kept";
        portable::testing::AdvanceClock(Frame() * 10);
        ASSERT_TRUE(portable::testing::WaitForCallbacks());
        if (ending == Ending::Shutdown) {
            // Nothing of the camera's lives on: the scheduled item let the stream go too.
            parts_ = {};
            EXPECT_TRUE(portable::testing::WaitForCallbacks());
            EXPECT_EQ(ModuleObjectCount.load(), 0);
            EXPECT_EQ(released_.load(), kRequests) << "the pool kept a token past its end";
        } else {
            EXPECT_EQ(DrainEventTypes(Stream()),
                      std::vector<MediaEventType>{static_cast<MediaEventType>(MEStreamStopped)});
        }
    }
}

// A reader that asks again the moment each sample arrives, while the clock moves on inside
// every sample's making by its cost: over two seconds, exactly the mode's rate. Samples are
// counted by their times in a two-second window that starts half a frame time before the
// first, so that an answer a little before or after its frame time counts once.
TEST_P(RequestPacingTest, AReaderWithoutPauseGetsExactlyTheModesRateWhateverASampleCosts) {
    const unsigned framesPerSecond = kVideoModes[GetParam()].framesPerSecond;
    sampleWorkHook = SpendSampleCost;
    for (const unsigned percent : {0u, 10u, 25u, 50u, 74u, 76u, 90u}) {
        SCOPED_TRACE(::testing::Message() << "a sample costs " << percent << " % of a frame");
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        DrainEventTypes(Stream());
        sampleCost = Frame() * percent / 100;
        constexpr std::uint64_t kSecond = 1'000'000'000;
        const std::uint64_t start = static_cast<std::uint64_t>(MFGetSystemTime()) * 100;
        const std::uint64_t windowStart = start - Frame() / 2;
        const std::uint64_t windowEnd = windowStart + 2 * kSecond;
        unsigned counted = 0;
        while (static_cast<std::uint64_t>(MFGetSystemTime()) * 100 < windowEnd + Frame()) {
            ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
            // The reader waits for its answer while time passes in steps of a quarter
            // millisecond; a frame time and a millisecond at most.
            ComPtr<IMFMediaEvent> event = NextEvent(Stream());
            for (std::uint64_t waited = 0; !event && waited <= Frame() + kTimerRounding;
                 waited += kTimerRounding / 4) {
                portable::testing::AdvanceClock(kTimerRounding / 4);
                ASSERT_TRUE(portable::testing::WaitForCallbacks());
                event = NextEvent(Stream());
            }
            ASSERT_TRUE(event) << "a request left unanswered";
            ComPtr<IMFSample> sample = SampleOf(event.Get());
            ASSERT_TRUE(sample);
            LONGLONG time = 0;
            ASSERT_HR(sample->GetSampleTime(&time), S_OK);
            const std::uint64_t nanoseconds = static_cast<std::uint64_t>(time) * 100;
            if (nanoseconds >= windowStart && nanoseconds < windowEnd)
                ++counted;
        }
        EXPECT_EQ(counted, 2 * framesPerSecond);
    }
}

// The calls a waiting request's answer makes, recorded once: the request comes at once after
// a sample, and the clock is then moved to its frame time.
class DeferredAnswerTest : public RequestPacingTest {
  protected:
    // A fresh stream, its first sample taken and a second request waiting; returns when the
    // waiting one is due.
    void MakeAWaitingRequest(IUnknown* token) {
        if (parts_.stream)
            testing::ShutDownAsTheSourceDoes(Stream());
        parts_ = {};
        ASSERT_TRUE(portable::testing::WaitForCallbacks());
        ASSERT_HR(MakeStream(&parts_), S_OK);
        ASSERT_HR(testing::SelectMode(parts_, GetParam()), S_OK);
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        DrainEventTypes(Stream());
        ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
        const Answer first = TakeAnswer();
        ASSERT_TRUE(first.queued);
        ASSERT_HR(Stream()->RequestSample(token), S_OK);
        ASSERT_TRUE(DrainEventTypes(Stream()).empty()) << "answered at once";
        due_ = static_cast<std::uint64_t>(first.time) * 100 + Frame();
    }
    // The clock at the frame time `frames` after the waiting request's, and what it queued.
    std::vector<ComPtr<IMFMediaEvent>> EventsAtFrameTime(std::uint64_t frames) {
        portable::testing::SetClock(due_ + frames * Frame());
        EXPECT_TRUE(portable::testing::WaitForCallbacks());
        std::vector<ComPtr<IMFMediaEvent>> events;
        while (ComPtr<IMFMediaEvent> event = NextEvent(Stream()))
            events.push_back(event);
        return events;
    }
    static MediaEventType TypeOf(IMFMediaEvent* event) {
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        return type;
    }
    // Only the answer's own calls: the events are read after the record is taken.
    std::vector<std::string> RecordDeferredCalls() {
        MakeAWaitingRequest(nullptr);
        portable::testing::ResetFaults();
        portable::testing::StartRecording();
        portable::testing::SetClock(due_);
        EXPECT_TRUE(portable::testing::WaitForCallbacks());
        std::vector<std::string> calls = portable::testing::RecordedCalls();
        portable::testing::ResetFaults();
        EXPECT_EQ(DrainEventTypes(Stream()),
                  std::vector<MediaEventType>{static_cast<MediaEventType>(MEMediaSample)});
        EXPECT_FALSE(calls.empty());
        return calls;
    }

    static constexpr HRESULT kPlanted = static_cast<HRESULT>(0x8007000E);  // E_OUTOFMEMORY
    std::uint64_t due_ = 0;
};

// Each call of the answer failing once: the request is answered all the same, at its frame
// time where the failure is not the sample's, else at the next one, with its token.
TEST_P(DeferredAnswerTest, ACallFailingOnceDelaysTheAnswerByOneFrameTimeAtMost) {
    const std::vector<std::string> calls = RecordDeferredCalls();
    unsigned delayed = 0;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        SCOPED_TRACE(::testing::Message() << "call " << index + 1 << " " << calls[index]);
        auto token = ComPtr<WatchedToken>::Adopt(new WatchedToken(&released_));
        MakeAWaitingRequest(token.Get());
        portable::testing::ResetFaults();
        portable::testing::FailNthCall(static_cast<unsigned>(index + 1), kPlanted);
        std::vector<ComPtr<IMFMediaEvent>> events = EventsAtFrameTime(0);
        if (events.empty()) {
            ++delayed;
            events = EventsAtFrameTime(1);
        }
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(TypeOf(events[0].Get()), static_cast<MediaEventType>(MEMediaSample));
        ComPtr<IMFSample> sample = SampleOf(events[0].Get());
        ASSERT_TRUE(sample);
        ComPtr<IUnknown> carried;
        EXPECT_HR(sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.PutVoid()),
                  S_OK);
        EXPECT_EQ(carried.Get(), static_cast<IUnknown*>(token.Get()));
        EXPECT_TRUE(EventsAtFrameTime(3).empty()) << "more than one answer";
    }
    // The sample's own calls fail it: the table reaches the retry.
    EXPECT_GT(delayed, 0u);
}

// A call failing at every attempt: no sample, and at the third frame time MEError with the
// failure's result; nothing more comes for that request, and the stream answers the next.
TEST_P(DeferredAnswerTest, ACallFailingAtEveryAttemptEndsInMEErrorWithItsResult) {
    const std::vector<std::string> calls = RecordDeferredCalls();
    std::vector<std::string> operations;
    for (const std::string& call : calls) {
        if (std::find(operations.begin(), operations.end(), call) == operations.end())
            operations.push_back(call);
    }
    std::vector<std::string> reported;
    for (const std::string& operation : operations) {
        SCOPED_TRACE(operation);
        const unsigned perAttempt =
            static_cast<unsigned>(std::count(calls.begin(), calls.end(), operation));
        portable::testing::ResetFaults();
        MakeAWaitingRequest(nullptr);
        for (unsigned i = 0; i < perAttempt * RequestPacer::kAttempts; ++i)
            portable::testing::FailCall(operation, 1, kPlanted);
        std::vector<ComPtr<IMFMediaEvent>> events = EventsAtFrameTime(0);
        if (!events.empty()) {
            // A failure the answer does not depend on.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(TypeOf(events[0].Get()), static_cast<MediaEventType>(MEMediaSample));
            continue;
        }
        EXPECT_TRUE(EventsAtFrameTime(1).empty()) << "given up after one attempt";
        events = EventsAtFrameTime(2);
        ASSERT_EQ(events.size(), 1u) << "not reported at the third attempt";
        ASSERT_EQ(TypeOf(events[0].Get()), static_cast<MediaEventType>(MEError));
        HRESULT status = S_OK;
        ASSERT_HR(events[0]->GetStatus(&status), S_OK);
        EXPECT_HR(status, kPlanted);
        reported.push_back(operation);
        // The stream goes on: the next request is answered, at once or at a frame time.
        portable::testing::ResetFaults();
        ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
        const Answer next = TakeAnswer();
        EXPECT_TRUE(next.queued || EventsAtFrameTime(3).size() == 1u);
    }
    // The pool's sample and the event queue are among the calls that fail the answer.
    EXPECT_NE(
        std::find(reported.begin(), reported.end(), "IMFVideoSampleAllocator::AllocateSample"),
        reported.end());
    EXPECT_NE(std::find(reported.begin(), reported.end(), "IMFMediaEventQueue::QueueEventParamUnk"),
              reported.end());
}

INSTANTIATE_TEST_SUITE_P(Modes, DeferredAnswerTest, ::testing::Values(kMode60, kMode30),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(info.param == kMode60 ? "At60" : "At30");
                         });

INSTANTIATE_TEST_SUITE_P(Modes, RequestPacingTest, ::testing::Values(kMode60, kMode30),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(info.param == kMode60 ? "At60" : "At30");
                         });

}  // namespace
}  // namespace velmora::kest::camera
