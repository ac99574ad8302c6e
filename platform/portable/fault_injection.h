// Every fallible operation of the portable layer asks here first, so that tests can make
// any one call fail. Operation names are the platform's own: "CreateFileMappingW",
// "MFCreateSample", "IMFAttributes::SetGUID", ...
#pragma once

#include "platform/portable/win32_types.h"

namespace velmora::kest::portable {

// S_OK, or the failure a test planned for this call of `operation`. Costs one relaxed
// atomic load while no test has armed anything.
HRESULT InjectedFault(const char* operation);

}  // namespace velmora::kest::portable
