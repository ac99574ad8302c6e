// The library's process-wide state: how many of its COM objects live, how many server
// locks are held, and the module handle recorded at load.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/api.h"
#include "platform/export.h"

namespace velmora::kest::camera {

extern std::atomic<std::int32_t> ModuleObjectCount;
extern std::atomic<std::int32_t> ServerLockCount;
extern HMODULE ModuleHandle;

// The first own member of every COM object of the library: keeps the library loaded for
// exactly as long as the object lives.
class ModuleObjectToken {
  public:
    ModuleObjectToken() { ModuleObjectCount.fetch_add(1, std::memory_order_relaxed); }
    ~ModuleObjectToken() { ModuleObjectCount.fetch_sub(1, std::memory_order_relaxed); }
    ModuleObjectToken(const ModuleObjectToken&) = delete;
    ModuleObjectToken& operator=(const ModuleObjectToken&) = delete;
};

}  // namespace velmora::kest::camera

// S_OK only when no object lives and every LockServer(TRUE) was matched; a count driven
// below zero also keeps the library loaded.
extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow();
