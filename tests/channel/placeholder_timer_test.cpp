// The placeholder timer as a table of constructions and call sequences.
#include "channel/placeholder_timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::kest::camera {
namespace {

// One timer call or check. The meaning of value follows kind: a time for Note and Due, a stream
// count for ActiveIs, and unused for Start and Stop. Only Due steps read the due flag.
struct Step {
    enum class Kind { Start, Stop, Note, Due, ActiveIs };
    Kind kind;
    std::uint64_t value;
    bool due;
};

Step Start() {
    return {Step::Kind::Start, 0, false};
}
Step Stop() {
    return {Step::Kind::Stop, 0, false};
}
Step Note(std::uint64_t time) {
    return {Step::Kind::Note, time, false};
}
Step Due(std::uint64_t time) {
    return {Step::Kind::Due, time, true};
}
// Shares Kind::Due with Due(), so the runner makes the same PlaceholderDue call and only the
// expected answer differs. An accepted call changes what later calls return, which is why Due(t)
// can be followed by NotDue(t).
Step NotDue(std::uint64_t time) {
    return {Step::Kind::Due, time, false};
}
Step ActiveIs(std::uint32_t count) {
    return {Step::Kind::ActiveIs, count, false};
}

// The first two numbers go to the constructor, and the expected pair is what the getters must
// report afterwards. They differ where a zero selects a default or where a timeout below the
// interval is raised to it.
struct TimerCase {
    const char* name;
    std::uint64_t interval;
    std::uint64_t timeout;
    std::uint64_t expectedInterval;
    std::uint64_t expectedTimeout;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimerCase.
void PrintTo(const TimerCase& timerCase, std::ostream* out) {
    *out << timerCase.name;
}

// Smaller than kTimeout, so rows that pass both values get them back unchanged.
constexpr std::uint64_t kInterval = 33333333;
constexpr std::uint64_t kTimeout = 250000000;
constexpr std::uint64_t kSecond = 1000000000;
constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();

// Times within a row build on earlier steps. A frame noted at 1000000000 holds the placeholder
// back until 1000000000 + 250000000 = 1250000000; once that one is granted, the next is due at
// 1250000000 + 33333333 = 1283333333. The paired checks one tick before and exactly on the limit
// pin the comparison as inclusive.
const TimerCase kCases[] = {
    {"ZeroSelectsBothDefaults", 0, 0, kInterval, kTimeout, {Start(), Due(kSecond)}},
    {"TimeoutBelowIntervalIsRaised",
     100,
     50,
     100,
     100,
     {Start(), Note(1000), NotDue(1099), Due(1100)}},
    {"DefaultIntervalRaisesASmallTimeout",
     0,
     10,
     kInterval,
     kInterval,
     {Start(), Note(kSecond), NotDue(kSecond + kInterval - 1), Due(kSecond + kInterval)}},
    {"NeverDueWhileNoStreamIsActive",
     0,
     0,
     kInterval,
     kTimeout,
     {NotDue(0), NotDue(kInterval), NotDue(kLatest), Note(kSecond), NotDue(2 * kSecond),
      ActiveIs(0)}},
    {"DueAtOnceAfterStartThenOncePerInterval",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Due(5 * kSecond), NotDue(5 * kSecond), NotDue(5 * kSecond + kInterval - 1),
      Due(5 * kSecond + kInterval)}},
    {"MissingPlaceholderTimeCountsAsClockZero",
     100,
     1000,
     100,
     1000,
     {Start(), NotDue(99), Due(100)}},
    {"FrameHoldsBackForTheTimeoutThenPacesByInterval",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Note(1000000000), NotDue(1249999999), Due(1250000000), NotDue(1283333332),
      Due(1283333333)}},
    {"NewFramePostponesByTheFullTimeout",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Note(kSecond), Due(kSecond + kTimeout), Note(kSecond + kTimeout + 10),
      NotDue(kSecond + 2 * kTimeout + 9), Due(kSecond + 2 * kTimeout + 10)}},
    {"RefusalsRecordNothing",
     100,
     1000,
     100,
     1000,
     {Start(), Note(1000), NotDue(1999), Due(2000), NotDue(2099), Due(2100)}},
    {"EarlierTimeCountsAsLongElapsed",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Note(2 * kSecond), Due(kSecond), NotDue(kSecond)}},
    {"StopAtZeroStaysAtZero",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Stop(), ActiveIs(0), Start(), ActiveIs(1), Due(kSecond), Stop(), ActiveIs(0),
      NotDue(2 * kSecond)}},
    {"StartsAreCounted",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Start(), Stop(), ActiveIs(1), Due(kSecond), Stop(), ActiveIs(0),
      NotDue(2 * kSecond)}},
    {"StartForgetsTheNotedFrame",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Note(kSecond), Stop(), Start(), Due(kSecond + 1)}},
    {"StartForgetsTheLastPlaceholder",
     kInterval,
     kTimeout,
     kInterval,
     kTimeout,
     {Start(), Due(kSecond), Stop(), Start(), Due(kSecond)}},
};

class PlaceholderTimerTable : public ::testing::TestWithParam<TimerCase> {};

TEST_P(PlaceholderTimerTable, FollowsTheSequence) {
    const TimerCase& timerCase = GetParam();
    // A new timer for each row, so no state leaks from one case into the next.
    PlaceholderTimer timer(timerCase.interval, timerCase.timeout);
    EXPECT_EQ(timer.Interval(), timerCase.expectedInterval);
    EXPECT_EQ(timer.Timeout(), timerCase.expectedTimeout);
    EXPECT_EQ(timer.ActiveCount(), 0u);
    for (std::size_t i = 0; i < timerCase.steps.size(); ++i) {
        const Step& step = timerCase.steps[i];
        // Adds the zero-based step index to a failure message. The checks do not stop the loop, so
        // one wrong answer can make later steps fail too; read the first failure first.
        SCOPED_TRACE(::testing::Message() << "step " << i);
        switch (step.kind) {
            case Step::Kind::Start:
                timer.StreamStarted();
                break;
            case Step::Kind::Stop:
                timer.StreamStopped();
                break;
            case Step::Kind::Note:
                timer.NoteFrame(step.value);
                break;
            case Step::Kind::Due:
                EXPECT_EQ(timer.PlaceholderDue(step.value), step.due) << "at " << step.value;
                break;
            case Step::Kind::ActiveIs:
                EXPECT_EQ(timer.ActiveCount(), step.value);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceholderTimerTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TimerCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::kest::camera
