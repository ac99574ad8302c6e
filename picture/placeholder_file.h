// The file that holds a camera's own placeholder picture: a fixed little-endian header, then
// the 1920x1080 BGRA picture exactly as the camera shows it. Written by kest-vcam (and the
// tests), read by the camera when streaming starts; nothing in it is decoded.
//
//   offset  size  field
//        0     4  magic "KPHF" (0x4648504B)
//        4     4  version, 1
//        8     4  width, 1920
//       12     4  height, 1080
//       16     4  stride, 7680
//       20     4  pixel length, 8294400
//       24     4  CRC-32 of the pixel bytes
//       28     -  the pixels, top row first, nothing after them
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmora::kest::camera {

inline constexpr std::uint32_t kPlaceholderFileMagic = 0x4648504B;
inline constexpr std::uint32_t kPlaceholderFileVersion = 1;
// The staging frame's layout, which the camera copies the picture into unchanged.
inline constexpr std::uint32_t kPlaceholderWidth = 1920;
inline constexpr std::uint32_t kPlaceholderHeight = 1080;
inline constexpr std::uint32_t kPlaceholderStride = kPlaceholderWidth * 4;
inline constexpr std::size_t kPlaceholderPixelBytes =
    std::size_t{kPlaceholderStride} * kPlaceholderHeight;
inline constexpr std::size_t kPlaceholderHeaderBytes = 28;
inline constexpr std::size_t kPlaceholderFileBytes =
    kPlaceholderHeaderBytes + kPlaceholderPixelBytes;

using PlaceholderHeader = std::array<std::uint8_t, kPlaceholderHeaderBytes>;

// The header of a file holding `picture`, a whole 1920x1080 BGRA frame.
PlaceholderHeader MakePlaceholderHeader(
    std::span<const std::uint8_t, kPlaceholderPixelBytes> picture);

// Every field as above but the CRC-32, which needs the pixels.
bool IsPlaceholderHeader(std::span<const std::uint8_t, kPlaceholderHeaderBytes> header);

// True only when `header` is the header of exactly this picture: every field as above and
// the CRC-32 matching.
bool IsPlaceholderFile(std::span<const std::uint8_t, kPlaceholderHeaderBytes> header,
                       std::span<const std::uint8_t, kPlaceholderPixelBytes> picture);

// "placeholder-N.bgra": camera N's file in the placeholder folder.
std::string PlaceholderFileName(std::uint32_t camera);

}  // namespace velmora::kest::camera
