#include "com/module_lifetime.h"

namespace velmora::kest::camera {

// Defined here, beside the load hook, so that whatever reads the handle also links the hook.
HMODULE ModuleHandle = nullptr;

namespace {

// The loader's counterpart of DllMain's process attach: the module is named by an address
// inside it, which is what the module-path query resolves.
[[gnu::constructor]] void RecordModuleHandle() {
    ModuleHandle = static_cast<HMODULE>(&ModuleHandle);
}

}  // namespace
}  // namespace velmora::kest::camera
