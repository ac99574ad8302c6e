// Owner of memory that a Win32 call allocated for its caller, released with LocalFree.
#pragma once

#include <utility>

#include "platform/api.h"

namespace velmora::kest::camera {

class LocalMemory {
  public:
    LocalMemory() = default;
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    ~LocalMemory() { Reset(); }

    void* Get() const { return memory_; }

    // Frees what is held and returns the slot for an out argument.
    void** Put() {
        Reset();
        return &memory_;
    }

    void Reset() {
        if (void* old = std::exchange(memory_, nullptr))
            LocalFree(old);
    }

  private:
    void* memory_ = nullptr;
};

}  // namespace velmora::kest::camera
