/*
 * Writes header and pixels to a uniquely named temporary file, flushes and closes it, then renames
 * it into place. The first error met is the one returned, and a failure after creation removes the
 * temporary file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"

namespace velmora::kest::camera {
namespace {

// Continues after a short write or an interrupted call; a write that makes no progress counts as
// failure, so the loop cannot spin.
bool WriteAll(int descriptor, const std::uint8_t* from, std::size_t length) {
    while (length > 0) {
        const ssize_t put = write(descriptor, from, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

int WritePlaceholderFile(const std::filesystem::path& file, std::span<const std::uint8_t> picture) {
    if (file.empty() || picture.size() != kPlaceholderPixelBytes)
        return EINVAL;
    const std::span<const std::uint8_t, kPlaceholderPixelBytes> frame =
        picture.first<kPlaceholderPixelBytes>();
    const PlaceholderHeader header = MakePlaceholderHeader(frame);
    // mkostemp replaces the six X characters in this string, which then holds the real name for
    // rename and unlink.
    std::string temporary = file.native() + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    // The camera's account must read what the writer's own umask may have hidden.
    bool written = fchmod(descriptor, 0644) == 0 &&
                   WriteAll(descriptor, header.data(), header.size()) &&
                   WriteAll(descriptor, frame.data(), frame.size()) && fsync(descriptor) == 0;
    // Saved before close, which could overwrite errno.
    int error = written ? 0 : errno;
    if (close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), file.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        // A failure that left errno at zero must not be returned as 0, which means success.
        return error != 0 ? error : EIO;
    }
    return 0;
}

}  // namespace velmora::kest::camera
