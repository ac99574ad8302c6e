/*
 * Owns one C stream from opening to closing and turns each failure into a HostFailure with the
 * output exit code, the path and the system's error text. A null stream means closed, and moves,
 * Close and the destructor all rely on that to close a stream once. Callers that need to know the
 * data arrived call Close, since the destructor drops the result of its fclose.
 */
#include "tools/kest_host/output_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora::kest::camera::host {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // Without this test, a self-move would close the stream and then keep the dead pointer.
    if (this != &other) {
        if (file_ != nullptr)
            std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool OutputFile::Open(const std::string& path, HostFailure& failure) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        failure = {kExitOutput, "cannot write \"" + path + "\": " + std::strerror(errno)};
        return false;
    }
    return true;
}

HostFailure OutputFile::WriteFailed() const {
    return {kExitOutput, "writing \"" + path_ + "\" failed: " + std::strerror(errno)};
}

bool OutputFile::Write(const void* data, std::size_t length, HostFailure& failure) {
    if (file_ == nullptr || std::fwrite(data, 1, length, file_) != length) {
        failure = WriteFailed();
        return false;
    }
    return true;
}

bool OutputFile::Close(HostFailure& failure) {
    if (file_ == nullptr)
        return true;
    const bool flushed = std::fflush(file_) == 0;
    // The member becomes null before the result is known, so the destructor does not close again
    // after a failed fclose. The stream is closed even when the flush failed.
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (!flushed || !closed) {
        failure = WriteFailed();
        return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::host
