/*
 * Answers COM's question whether the library may be unloaded, from two process-wide counts that
 * start at zero and are read in turn.
 */
#include "com/module_lifetime.h"

namespace velmora::kest::camera {

std::atomic<std::int32_t> ModuleObjectCount{0};
std::atomic<std::int32_t> ServerLockCount{0};

}  // namespace velmora::kest::camera

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    using namespace velmora::kest::camera;
    if (ModuleObjectCount.load() != 0)
        return S_FALSE;
    if (ServerLockCount.load() != 0)
        return S_FALSE;
    return S_OK;
}
