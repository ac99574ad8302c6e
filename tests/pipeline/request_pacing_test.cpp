// A consumer asking without pause gets samples at the mode's rate: a request at the rate is
// answered within its call, one sooner waits for the next frame time and is answered then,
// in order and with its token; stop and shutdown end what waits. On the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "com/module_lifetime.h"
#include "pipeline/request_pacer.h"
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

// The platform's timers count whole milliseconds, rounded up.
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
        // A sample answered within its call, then the request under test.
        portable::testing::AdvanceClock(Frame() * 2);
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
        // A nanosecond short of the next frame time, still nothing.
        const std::uint64_t due = static_cast<std::uint64_t>(first.time) * 100 + Frame();
        portable::testing::SetClock(due - 1);
        EXPECT_FALSE(TakeAnswer().queued) << "answered before the next frame time";
        portable::testing::AdvanceClock(kTimerRounding + 1);
        const Answer paced = TakeAnswer();
        ASSERT_TRUE(paced.queued) << "never answered";
        EXPECT_GE(static_cast<std::uint64_t>(paced.time) * 100, due);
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

INSTANTIATE_TEST_SUITE_P(Modes, RequestPacingTest, ::testing::Values(kMode60, kMode30),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(info.param == kMode60 ? "At60" : "At30");
                         });

}  // namespace
}  // namespace velmora::kest::camera
