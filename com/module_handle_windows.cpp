#include "com/module_lifetime.h"

namespace velmora::kest::camera {

// Set by DllMain at process attach.
HMODULE ModuleHandle = nullptr;

}  // namespace velmora::kest::camera
