// Collecting events with GetEvent until the one a step of the drive waits for.
#pragma once

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

// Takes events from `generator` (named `generatorName` in messages) until one of `wanted`
// arrives, and checks its status. The camera queues every event inside the call that
// causes it, so a missing event is reported after a grace period rather than waited for
// without end. MEError, or any failed status, ends the wait with a failure.
bool WaitForEvent(IMFMediaEventGenerator* generator, const char* generatorName,
                  MediaEventType wanted, EventTally& tally, ComPtr<IMFMediaEvent>& event,
                  HostFailure& failure);
// The same for whichever of two events comes first.
bool WaitForEitherEvent(IMFMediaEventGenerator* generator, const char* generatorName,
                        MediaEventType wanted, MediaEventType alternative, EventTally& tally,
                        ComPtr<IMFMediaEvent>& event, HostFailure& failure);

// The event's value as an object of interface `Wanted`; a failure when it holds none.
template <class Wanted>
bool EventObject(IMFMediaEvent* event, REFIID iid, ComPtr<Wanted>& object, HostFailure& failure);

bool EventUnknown(IMFMediaEvent* event, REFIID iid, void** object, HostFailure& failure);

template <class Wanted>
bool EventObject(IMFMediaEvent* event, REFIID iid, ComPtr<Wanted>& object, HostFailure& failure) {
    return EventUnknown(event, iid, object.PutVoid(), failure);
}

}  // namespace velmora::kest::camera::host
