/*
 * Reads a picture file whole into memory, picks its format from the leading bytes and passes both
 * to the platform's decoder. Each failing return first puts one line in `error`: Unreadable stands
 * for trouble with the file or memory, NotUnderstood for its size or content.
 */
#include "tools/still_picture/still_picture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>

namespace velmora::kest::camera {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Start of image, then the first marker's lead byte.
constexpr std::uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// Goes through UTF-8 because string() can fail on Windows for names outside the local code page.
std::string Quoted(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    std::string quoted(1, '\'');
    quoted.append(name.begin(), name.end());
    quoted += '\'';
    return quoted;
}

template <std::size_t N>
bool StartsWith(const std::vector<std::uint8_t>& bytes, const std::uint8_t (&signature)[N]) {
    // The size test comes first so that memcmp stays inside a short or empty file.
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

std::optional<StillFormat> FormatOf(const std::vector<std::uint8_t>& bytes, StillFormats formats) {
    if (StartsWith(bytes, kPngSignature))
        return StillFormat::Png;
    if (formats.jpeg && StartsWith(bytes, kJpegSignature))
        return StillFormat::Jpeg;
    return std::nullopt;
}

}  // namespace

PictureLoad LoadStillPicture(const std::filesystem::path& path, StillFormats formats,
                             StillPicture& picture, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
        return PictureLoad::Unreadable;
    }
    std::vector<std::uint8_t> bytes;
    char chunk[65536];
    // The last chunk is usually short: read() then fails, but gcount() still counts its bytes, so
    // they are kept and the next pass ends the loop with 0.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        const auto got = static_cast<std::size_t>(file.gcount());
        // Checked before the insert, so `bytes` stays within the limit; exactly 256 MiB still
        // passes.
        if (bytes.size() + got > kMaxPictureFileBytes) {
            error = Quoted(path) + " is larger than a picture this tool reads (256 MiB)";
            return PictureLoad::NotUnderstood;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (file.bad()) {
        error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
        return PictureLoad::Unreadable;
    }
    bool decoded = false;
    try {
        const std::optional<StillFormat> format = FormatOf(bytes, formats);
        // An unknown signature skips the decoder and gets the same message as a failed decode.
        decoded = format && DecodeStillPicture(bytes, *format, picture);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read " + Quoted(path);
        return PictureLoad::Unreadable;
    }
    if (!decoded) {
        error = Quoted(path) + " is not a valid " + formats.Wanted() + " picture";
        return PictureLoad::NotUnderstood;
    }
    return PictureLoad::Loaded;
}

}  // namespace velmora::kest::camera
