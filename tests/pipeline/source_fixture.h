// A source made the way the activator makes it.
#pragma once

#include "pipeline/kest_camera_source.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

// A new source described from `activator`; `hr` gets the creation's result (null on failure).
ComPtr<KestCameraSource> MakeSource(IMFAttributes* activator, HRESULT* hr);

// The source's stream, taken from the MENewStream or MEUpdatedStream event of a Start.
ComPtr<IMFMediaStream> StreamOfEvent(IMFMediaEvent* event);

}  // namespace velmora::kest::camera::testing
