// A still picture read from a PNG or JPEG file, as opaque BGRA: transparent parts are laid
// over black. The tools' one decoder: libpng on portable, the Windows Imaging Component on
// Windows (which also reads JPEG there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmora::kest::camera {

struct StillPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;  // rows of width * 4 bytes, no gap, top row first
};

// Bounds that keep a hostile file from asking for unbounded memory.
inline constexpr std::uint32_t kMaxPictureSide = 8192;
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{256} << 20;

enum class StillFormat { Png, Jpeg };

// The formats a caller takes; what it says a file must be when it is none of them.
struct StillFormats {
    bool jpeg = false;
    const char* Wanted() const { return jpeg ? "PNG or JPEG" : "PNG"; }
};

// Every format the platform's decoder reads.
#ifdef _WIN32
inline constexpr StillFormats kPlatformStillFormats{.jpeg = true};
#else
inline constexpr StillFormats kPlatformStillFormats{};
#endif

enum class PictureLoad {
    Loaded,
    Unreadable,     // the file cannot be opened or read, or memory runs out
    NotUnderstood,  // the bytes are no picture of the formats taken
};

// Reads and decodes a file of one of `formats`, told apart by its signature; on failure
// `error` is one line for the user.
PictureLoad LoadStillPicture(const std::filesystem::path& path, StillFormats formats,
                             StillPicture& picture, std::string& error);

// The decoder of the platform over a whole file in memory whose signature has been checked.
// Portable reads PNG only.
bool DecodeStillPicture(std::span<const std::uint8_t> file, StillFormat format,
                        StillPicture& picture);

}  // namespace velmora::kest::camera
