/*
 * Wraps a C stream, either a file opened here or the process's standard input, so that video
 * readers can pull bytes from it. The ownership flag set by Open decides whether the stream is
 * closed at the end and whether it may be rewound.
 */
#include "tools/kest_feed/file_byte_source.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace velmora::kest::camera {

FileByteSource::~FileByteSource() {
    if (owned_ && file_ != nullptr)
        std::fclose(file_);
}

bool FileByteSource::Open(const std::string& path, std::string& error) {
    if (path == "-") {
#ifdef _WIN32
        // Text mode would turn CR LF into LF inside the pictures.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file_ = stdin;
        owned_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    owned_ = true;
    return true;
}

std::size_t FileByteSource::Read(std::span<std::uint8_t> bytes) {
    if (file_ == nullptr || bytes.empty())
        return 0;
    // A short count means either the end or an error; Failed tells them apart.
    return std::fread(bytes.data(), 1, bytes.size(), file_);
}

bool FileByteSource::Failed() const {
    return file_ != nullptr && std::ferror(file_) != 0;
}

bool FileByteSource::Rewind() {
    if (!owned_ || file_ == nullptr)
        return false;
    // A successful seek also clears the end-of-file mark.
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

}  // namespace velmora::kest::camera
