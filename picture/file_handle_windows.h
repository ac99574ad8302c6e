// Owner of a file handle of CreateFileW, which reports failure as INVALID_HANDLE_VALUE.
#pragma once

#include <utility>

#include "platform/api.h"

namespace velmora::kest::camera {

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // False when closing failed, which for a written file can mean its bytes were lost.
    bool Close() {
        const HANDLE old = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return old == INVALID_HANDLE_VALUE || CloseHandle(old);
    }

  private:
    HANDLE handle_;
};

}  // namespace velmora::kest::camera
