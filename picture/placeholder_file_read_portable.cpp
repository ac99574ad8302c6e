/*
 * Loads a placeholder file straight into the caller's frame, refusing it at the earliest check
 * that fails. The open file's type and size are checked first, then the header, and only then are
 * the pixels read and their checksum compared.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"

namespace velmora::kest::camera {
namespace {

// Closes the descriptor on every return path. Copying is deleted so that it is closed only once.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0)
            close(descriptor_);
    }
    int Get() const { return descriptor_; }

  private:
    int descriptor_;
};

// Loops because read may return fewer bytes than asked. The file offset carries over between
// calls, so the second call starts at the first pixel.
bool ReadExactly(int descriptor, std::uint8_t* into, std::size_t length) {
    while (length > 0) {
        const ssize_t got = read(descriptor, into, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;  // an error, or the file shrank since fstat
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool ReadPlaceholderFile(const std::filesystem::path& file, std::span<std::uint8_t> frame) {
    if (file.empty() || frame.size() < kPlaceholderPixelBytes)
        return false;
    // No link is followed, and a FIFO or device planted under the name cannot block the open.
    const Descriptor descriptor(
        open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (descriptor.Get() < 0)
        return false;
    // The open descriptor is examined, not the path, so a file swapped in under the same name
    // cannot change what was checked. The size must be 28 + 8294400 = 8294428 bytes.
    struct stat status {};
    if (fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size != static_cast<off_t>(kPlaceholderFileBytes))
        return false;
    PlaceholderHeader header{};
    if (!ReadExactly(descriptor.Get(), header.data(), header.size()) ||
        !IsPlaceholderHeader(header))
        return false;
    const std::span<std::uint8_t, kPlaceholderPixelBytes> picture =
        frame.first<kPlaceholderPixelBytes>();
    // The checksum covers the bytes now in `frame`, so what was verified is what the caller holds.
    return ReadExactly(descriptor.Get(), picture.data(), picture.size()) &&
           IsPlaceholderFile(header, picture);
}

}  // namespace velmora::kest::camera
