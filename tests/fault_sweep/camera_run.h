// One scripted life of the camera, the way the Frame Server leads it but without giving the
// stream an allocator, so that the stream makes its own and every call of that is swept too:
// class object, activator, source, presentation descriptor, start, sample requests with
// their events, then requests whose samples a consumer keeps until the stream's pool is
// empty and a request falls back to a plain sample, stop, the source's shutdown and the
// release of every reference. Each step records its result and which of the layer's
// fallible calls it made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/api.h"

namespace velmora::kest::camera::testing {

enum class Step {
    GetClassObject,
    CreateInstance,
    ActivateObject,
    CreatePresentationDescriptor,
    GetStreamAttributes,
    Start,
    SourceEvents,  // GetEvent without waiting on the source until it has none
    StreamEvents,  // the same on the stream
    RequestSample,
    HeldRequestSample,  // a request whose sample the consumer keeps to the end
    Stop,
    Shutdown,
    Release,  // every reference the caller still holds, the stream's last
};

const char* StepName(Step step);

struct StepRecord {
    Step step;
    unsigned request;  // 1-based number of the (held) sample request; 0 for other steps
    HRESULT result;
    std::size_t firstCall;  // index into RecordedCalls() of the step's first call
    std::size_t callCount;
    unsigned events;  // events taken by a GetEvent step
};

struct RunRecord {
    std::vector<StepRecord> steps;
    std::vector<std::string> calls;  // every fallible call of the layer, in order
};

// The held requests of every life: the stream's whole pool, then one beyond it.
unsigned HeldRequests();

// Runs the camera's life with `requests` sample requests, recording the layer's calls. A
// step that fails leaves out the later steps that need what it did not make; the teardown
// steps always run for whatever exists.
RunRecord RunCameraLife(unsigned requests);

}  // namespace velmora::kest::camera::testing
