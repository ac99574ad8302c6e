#include "platform/portable/fault_injection.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/portable/testing.h"

namespace velmora::kest::portable {
namespace {

struct PlannedFault {
    std::string operation;  // empty: any operation
    unsigned remaining;     // calls to let through before failing
    HRESULT hr;
};

struct FaultState {
    std::mutex mutex;
    std::vector<PlannedFault> plans;
    std::map<std::string, unsigned> counts;
    std::vector<std::string> recorded;
    bool recording = false;
};

FaultState& State() {
    static FaultState* state = new FaultState;  // never destroyed: used until exit
    return *state;
}

// Set while any plan, count or record is wanted; the untested product path checks only this.
std::atomic<bool> armed{false};

}  // namespace

HRESULT InjectedFault(const char* operation) {
    if (!armed.load(std::memory_order_relaxed))
        return S_OK;
    FaultState& state = State();
    std::lock_guard lock(state.mutex);
    ++state.counts[operation];
    if (state.recording)
        state.recorded.emplace_back(operation);
    HRESULT result = S_OK;
    for (std::size_t i = 0; i < state.plans.size();) {
        PlannedFault& plan = state.plans[i];
        if (!plan.operation.empty() && plan.operation != operation) {
            ++i;
        } else if (plan.remaining > 0) {
            --plan.remaining;
            ++i;
        } else if (result == S_OK) {
            result = plan.hr;
            state.plans.erase(state.plans.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;  // due as well; fires on the next matching call
        }
    }
    return result;
}

}  // namespace velmora::kest::portable

namespace velmora::kest::portable::testing {

void FailCall(const std::string& operation, unsigned nth, HRESULT hr) {
    FaultState& state = State();
    std::lock_guard lock(state.mutex);
    state.plans.push_back({operation, nth > 0 ? nth - 1 : 0, hr});
    armed.store(true);
}

void FailNthCall(unsigned index, HRESULT hr) {
    FailCall(std::string(), index, hr);
}

void StartRecording() {
    FaultState& state = State();
    std::lock_guard lock(state.mutex);
    state.recording = true;
    state.recorded.clear();
    armed.store(true);
}

std::vector<std::string> RecordedCalls() {
    FaultState& state = State();
    std::lock_guard lock(state.mutex);
    return state.recorded;
}

unsigned CallCount(const std::string& operation) {
    FaultState& state = State();
    std::lock_guard lock(state.mutex);
    auto it = state.counts.find(operation);
    return it == state.counts.end() ? 0 : it->second;
}

void ResetFaults() {
    FaultState& state = State();
    std::lock_guard lock(state.mutex);
    state.plans.clear();
    state.counts.clear();
    state.recorded.clear();
    state.recording = false;
    // Counting stays on once a test has used the seam, so CallCount keeps working.
    armed.store(true);
}

}  // namespace velmora::kest::portable::testing
