// The full path of the library file, as registration stores it.
#pragma once

#include <string>

#include "platform/api.h"

namespace velmora::kest::camera {

using WideString = std::basic_string<WCHAR>;

// The path of the module recorded in ModuleHandle, however long; empty on failure, with
// the reason in GetLastError.
WideString GetModulePath();

}  // namespace velmora::kest::camera
