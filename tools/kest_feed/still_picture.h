// A still picture read from a PNG file, as opaque BGRA: transparent parts are laid over black.
#pragma once

#include <cstddef>
#include <cstdint>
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
inline constexpr std::size_t kMaxPngFileBytes = std::size_t{256} << 20;

enum class PngLoad {
    Loaded,
    Unreadable,     // the file cannot be opened or read, or memory runs out
    NotUnderstood,  // the bytes are no PNG picture this tool takes
};

// Reads and decodes a PNG file; on failure `error` is one line for the user.
PngLoad LoadPng(const std::string& path, StillPicture& picture, std::string& error);

// The decoder of the platform (libpng, or the Windows Imaging Component) over a whole file
// in memory whose signature has been checked.
bool DecodePng(std::span<const std::uint8_t> file, StillPicture& picture);

}  // namespace velmora::kest::camera
