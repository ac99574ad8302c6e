// A file the host writes, opened before the camera is touched so that an unwritable path
// ends the run before it begins.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    bool Open(const std::string& path, HostFailure& failure);
    bool IsOpen() const { return file_ != nullptr; }
    bool Write(const void* data, std::size_t length, HostFailure& failure);
    // Flushes and closes; a failure here is a failed write too.
    bool Close(HostFailure& failure);
    const std::string& Path() const { return path_; }

  private:
    HostFailure WriteFailed() const;

    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace velmora::kest::camera::host
