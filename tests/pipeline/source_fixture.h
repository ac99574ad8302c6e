// A source made and initialised the way the activator does it.
#pragma once

#include "pipeline/kest_camera_source.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

// A new source after Initialize(activator); `hr` gets Initialize's result.
ComPtr<KestCameraSource> MakeSource(IMFAttributes* activator, HRESULT* hr);

// The source's stream, taken from the MENewStream or MEUpdatedStream event of a Start.
ComPtr<IMFMediaStream> StreamOfEvent(IMFMediaEvent* event);

}  // namespace velmora::kest::camera::testing
