// One life of the camera, recorded once; then, for every fallible call the layer saw on
// the way, the same life again with that call failing once. Each step must answer what the
// camera promises at that point, and every run must end with nothing alive.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "com/module_lifetime.h"
#include "platform/portable/testing.h"
#include "server/library_exports.h"
#include "tests/fault_sweep/camera_run.h"
#include "tests/fault_sweep/expected_results.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora::kest::camera {
namespace {

using testing::CallSite;
using testing::RunRecord;
using testing::Step;
using testing::StepRecord;

// No call of the layer fails with this by itself, so a step that answers it passed the
// planted failure on.
constexpr HRESULT kPlanted = static_cast<HRESULT>(0x80047A5E);
constexpr std::uint64_t kStartTime = 1000000000000ull;
// Every request after the first repeats the second one's calls (checked below), so three
// requests reach every site of a request: the one that opens the channel, a later one, and
// one after a failed request.
constexpr unsigned kSweptRequests = 3;
constexpr unsigned kRecordedRequests = 100;

std::string Describe(const RunRecord& record, std::size_t stepIndex) {
    const StepRecord& step = record.steps[stepIndex];
    std::string text = testing::StepName(step.step);
    if (step.request != 0)
        text += " #" + std::to_string(step.request);
    return text;
}

class FaultSweepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_EQ(ModuleObjectCount.load(), 0);
    }
    void TearDown() override {
        portable::testing::ResetFaults();
        portable::testing::UseSystemClock();
        testing::RemoveSection(kFrameChannelName);
    }

    // One life, with the `failing`-th fallible call (1-based; 0: none) failing once.
    RunRecord Life(unsigned requests, unsigned failing) {
        portable::testing::ResetFaults();
        portable::testing::UseManualClock(kStartTime);
        portable::testing::StartRecording();
        if (failing != 0)
            portable::testing::FailNthCall(failing, kPlanted);
        RunRecord record = testing::RunCameraLife(requests);
        portable::testing::ResetFaults();
        // Each life makes its own channel, as a first activation in a fresh service does.
        testing::RemoveSection(kFrameChannelName);
        return record;
    }

    // Nothing of the camera is left, and the sanitizer finds no unreachable block.
    ::testing::AssertionResult NothingLeftAlive() {
        if (ModuleObjectCount.load() != 0)
            return ::testing::AssertionFailure()
                   << ModuleObjectCount.load() << " objects of the library still alive";
        if (DllCanUnloadNow() != S_OK)
            return ::testing::AssertionFailure() << "DllCanUnloadNow is not S_OK";
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0)
            return ::testing::AssertionFailure() << "LeakSanitizer found leaked blocks";
#endif
        return ::testing::AssertionSuccess();
    }
};

TEST_F(FaultSweepTest, AnUndisturbedLifeSucceedsAndLaterRequestsRepeatTheSecond) {
    const RunRecord record = Life(kRecordedRequests, 0);
    EXPECT_TRUE(NothingLeftAlive());
    std::vector<std::string> second;
    unsigned requests = 0;
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const StepRecord& step = record.steps[i];
        SCOPED_TRACE(Describe(record, i));
        EXPECT_HR(step.result, testing::OrdinaryResult(step.step));
        const std::vector<testing::AssignedCall> sites =
            testing::AssignCallSites(step, record.calls);
        std::set<const CallSite*> reached;
        for (std::size_t c = 0; c < sites.size(); ++c) {
            EXPECT_NE(sites[c].site, nullptr)
                << "call " << record.calls[step.firstCall + c] << " is in no site of the table";
            if (!sites[c].inner)
                reached.insert(sites[c].site);
        }
        // A site the step no longer reaches would take the calls after it as its own inner
        // calls, and their failures would go unchecked.
        for (const CallSite& site : testing::CallSitesOf(step.step)) {
            EXPECT_TRUE(site.optional || reached.count(&site) != 0)
                << "the table's site " << site.what << " was not reached";
        }
        if (step.step != Step::RequestSample)
            continue;
        ++requests;
        std::vector<std::string> calls(record.calls.begin() + step.firstCall,
                                       record.calls.begin() + step.firstCall + step.callCount);
        if (step.request == 2)
            second = calls;
        if (step.request > 2) {
            EXPECT_EQ(calls, second) << "a later request makes calls the second did not";
        }
    }
    EXPECT_EQ(requests, kRecordedRequests);
    // The drain after each request takes that request's one sample.
    for (std::size_t i = 1; i < record.steps.size(); ++i) {
        if (record.steps[i - 1].step == Step::RequestSample) {
            EXPECT_EQ(record.steps[i].events, 1u) << Describe(record, i - 1);
        }
    }
    ASSERT_FALSE(second.empty());
}

TEST_F(FaultSweepTest, EveryCallFailingOnceGivesTheAnswerOfItsSite) {
    const RunRecord reference = Life(kSweptRequests, 0);
    ASSERT_TRUE(NothingLeftAlive());
    ASSERT_FALSE(reference.calls.empty());

    std::set<std::tuple<Step, bool, const CallSite*>> sitesReached;
    unsigned failures = 0;
    unsigned innerCalls = 0;
    for (std::size_t stepIndex = 0; stepIndex < reference.steps.size(); ++stepIndex) {
        const StepRecord& failingStep = reference.steps[stepIndex];
        const std::vector<testing::AssignedCall> sites =
            testing::AssignCallSites(failingStep, reference.calls);
        for (std::size_t c = 0; c < failingStep.callCount; ++c) {
            const unsigned failing = static_cast<unsigned>(failingStep.firstCall + c + 1);
            const std::string& operation = reference.calls[failing - 1];
            SCOPED_TRACE(::testing::Message() << "call " << failing << " " << operation << " in "
                                              << Describe(reference, stepIndex));
            const CallSite* site = sites[c].site;
            const bool inner = sites[c].inner;
            if (site == nullptr) {
                ADD_FAILURE() << "the table does not know this call";
                ++failures;
                continue;
            }
            if (inner) {
                ++innerCalls;
            } else {
                sitesReached.insert({failingStep.step, failingStep.request == 1, site});
            }

            const RunRecord run = Life(kSweptRequests, failing);
            if (!NothingLeftAlive()) {
                ADD_FAILURE() << "after the failure of " << site->what << ": "
                              << NothingLeftAlive().message();
                ++failures;
            }
            // Up to the failure, the life went exactly as recorded.
            if (run.calls.size() < failing ||
                !std::equal(run.calls.begin(), run.calls.begin() + failing,
                            reference.calls.begin())) {
                ADD_FAILURE() << "the run did not repeat the recorded calls up to the failure";
                ++failures;
                continue;
            }
            if (run.steps.size() <= stepIndex || run.steps[stepIndex].step != failingStep.step) {
                ADD_FAILURE() << "the run did not reach the failing step";
                ++failures;
                continue;
            }
            // A request that fails queues no event of any kind.
            const StepRecord& failed = run.steps[stepIndex];
            if (failed.step == Step::RequestSample && FAILED(failed.result) &&
                run.steps.size() > stepIndex + 1 && run.steps[stepIndex + 1].events != 0) {
                ADD_FAILURE() << "the failed request queued " << run.steps[stepIndex + 1].events
                              << " events";
                ++failures;
            }
            for (std::size_t i = 0; i < run.steps.size(); ++i) {
                const StepRecord& step = run.steps[i];
                const bool isFailing = i == stepIndex;
                const HRESULT expected =
                    isFailing       ? testing::ExpectedResult(step.step, *site, kPlanted)
                    : i > stepIndex ? testing::LaterResult(step.step, *site, failed.result)
                                    : testing::OrdinaryResult(step.step);
                const bool accepted =
                    isFailing && inner
                        ? testing::IsAcceptedForInnerCall(step.step, *site, kPlanted, step.result)
                        : step.result == expected;
                if (!accepted) {
                    ADD_FAILURE() << Describe(run, i) << " -> "
                                  << velmora::kest::testing::HresultText(step.result)
                                  << ", expected " << velmora::kest::testing::HresultText(expected)
                                  << (isFailing ? std::string(" (") + site->what + " failed)"
                                                : std::string(" (a later step)"));
                    ++failures;
                }
            }
        }
    }
    std::printf(
        "fault sweep: %zu calls swept (%zu distinct call sites of the camera, %u inner calls "
        "of platform operations), %u failures\n",
        reference.calls.size(), sitesReached.size(), innerCalls, failures);
    EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace velmora::kest::camera
