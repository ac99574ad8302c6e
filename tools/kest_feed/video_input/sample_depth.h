// Video with more than 8 bits a sample (10-bit 4:2:0 and the like, as ffmpeg writes Y4M),
// reduced to the 8 bits the SDK takes.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera {

inline constexpr std::uint32_t kMaxBitDepth = 16;

// Each two-byte little-endian sample of `bitDepth` (9 to 16) bits in `samples` to one byte
// of `out`, rounded to the nearest; a sample beyond its depth's largest value becomes 255.
// `out` holds half as many bytes as `samples`.
void ReduceToEightBits(std::span<const std::uint8_t> samples, std::uint32_t bitDepth,
                       std::span<std::uint8_t> out);

}  // namespace velmora::kest::camera
