// The callback of the stream's scheduled work items: when one runs, the stream answers its
// oldest waiting request. Each item keeps the stream alive until it has run or been
// cancelled.
#pragma once

#include <cstdint>

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class KestCameraStream;

// A callback for the pacer's items of `generation`; E_OUTOFMEMORY when it cannot be made.
HRESULT CreateDueRequestCallback(KestCameraStream* stream, std::uint64_t generation,
                                 ComPtr<IMFAsyncCallback>* callback);

}  // namespace velmora::kest::camera
