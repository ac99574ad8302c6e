// Creation of the layer's own asynchronous result objects.
#pragma once

#include "platform/portable/mf_async.h"

namespace velmora::kest::portable {

// A result that carries `object` and `state` (either may be null) and starts with status
// S_OK; "MFCreateAsyncResult" for fault injection.
HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result);

}  // namespace velmora::kest::portable
