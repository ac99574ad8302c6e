// Owner of a file-mapping handle.
#pragma once

#include <utility>

#include "platform/api.h"

namespace velmora::kest::camera {

// Move-only, so that a handle is closed once; null means none is held.
class MappingHandle {
  public:
    MappingHandle() = default;
    explicit MappingHandle(HANDLE handle) : handle_(handle) {}
    MappingHandle(MappingHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    // Closes the old handle before taking the new one, and leaves the source null so that its
    // destructor closes nothing.
    MappingHandle& operator=(MappingHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    MappingHandle(const MappingHandle&) = delete;
    MappingHandle& operator=(const MappingHandle&) = delete;
    ~MappingHandle() { Reset(); }

    HANDLE Get() const { return handle_; }
    // Tests for null alone, so an INVALID_HANDLE_VALUE passed to the constructor would count as
    // held.
    explicit operator bool() const { return handle_ != nullptr; }

    void Reset() {
        // CreateFileMappingW reports failure as null, never as INVALID_HANDLE_VALUE.
        if (HANDLE old = std::exchange(handle_, nullptr))
            CloseHandle(old);
    }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace velmora::kest::camera
