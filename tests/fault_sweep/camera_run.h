// One scripted life of the camera, the way the Frame Server leads it: class object,
// activator, source, presentation descriptor, start, sample requests with their events,
// stop, the source's shutdown and the release of every reference. Each step records its
// result and which of the layer's fallible calls it made.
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
    Stop,
    Shutdown,
    Release,  // every reference the caller still holds, the stream's last
};

const char* StepName(Step step);

struct StepRecord {
    Step step;
    unsigned request;  // 1-based number of the sample request; 0 for other steps
    HRESULT result;
    std::size_t firstCall;  // index into RecordedCalls() of the step's first call
    std::size_t callCount;
    unsigned events;  // events taken by a GetEvent step
};

struct RunRecord {
    std::vector<StepRecord> steps;
    std::vector<std::string> calls;  // every fallible call of the layer, in order
};

// Runs the camera's life with `requests` sample requests, recording the layer's calls. A
// step that fails leaves out the later steps that need what it did not make; the teardown
// steps always run for whatever exists.
RunRecord RunCameraLife(unsigned requests);

}  // namespace velmora::kest::camera::testing
