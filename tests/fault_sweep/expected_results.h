// What each step of the camera's life must answer when one of the layer's calls inside it
// fails: the failure passed on as it came, a fixed code of the camera's own, or nothing at
// all because the camera ignores that failure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/api.h"
#include "tests/fault_sweep/camera_run.h"

namespace velmora::kest::camera::testing {

enum class Answer {
    PassedOn,  // the step returns the failure unchanged
    Fixed,     // the step returns a code of its own
    Ignored,   // the step gives its ordinary result
};

// One call the camera makes through the layer. Its site starts at the first call of
// `marker` after the previous site began; the calls that follow until the next site's
// marker are the platform operation's own inner calls.
struct CallSite {
    const char* marker;
    const char* what;
    Answer answer;
    HRESULT fixed = S_OK;
    bool optional = false;       // made only in some instances of the step (a first request)
    bool leavesStopped = false;  // a Start failing here has not started the stream
};

// The sites of `step` in the order the camera makes their calls.
const std::vector<CallSite>& CallSitesOf(Step step);

struct AssignedCall {
    const CallSite* site;  // null for a call before the step's first site: not explained
    bool inner;            // made by the platform inside the site's operation
};

// For each of the step's calls, the site it belongs to.
std::vector<AssignedCall> AssignCallSites(const StepRecord& step,
                                          const std::vector<std::string>& calls);

// The result a step gives when nothing in it fails.
HRESULT OrdinaryResult(Step step);

// The result a step gives after an earlier step's call of `failedSite` failed and that step
// answered `failedResult`: a Start that failed before the stream ran leaves its requests
// refused as those of a stopped stream.
HRESULT LaterResult(Step step, const CallSite& failedSite, HRESULT failedResult);

// The result a step must give when the camera's call of `site` fails with `injected`.
HRESULT ExpectedResult(Step step, const CallSite& site, HRESULT injected);

// When an inner call of the site's operation fails, the operation either fails with it or
// absorbs it (a store lock taken only for consistency, say): the step then gives the
// site's answer or its ordinary result, and nothing else.
bool IsAcceptedForInnerCall(Step step, const CallSite& site, HRESULT injected, HRESULT result);

}  // namespace velmora::kest::camera::testing
