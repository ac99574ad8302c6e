// Owner of memory that a Win32 call allocated for its caller, released with LocalFree.
#pragma once

#include <utility>

#include "platform/api.h"

namespace velmora::kest::camera {

class LocalMemory {
  public:
    LocalMemory() = default;
    explicit LocalMemory(void* memory) : memory_(memory) {}
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    ~LocalMemory() { Reset(); }

    void* Get() const { return memory_; }

    void Reset() {
        if (void* old = std::exchange(memory_, nullptr))
            LocalFree(old);
    }

  private:
    void* memory_ = nullptr;
};

}  // namespace velmora::kest::camera
