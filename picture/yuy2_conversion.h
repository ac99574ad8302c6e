// BGRA to YUY2 (4:2:2, bytes Y0 Cb Y1 Cr), BT.709 limited range, with NV12's integer
// arithmetic: the same luma, and chroma of each horizontal pixel pair's average.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera {

// Converts a BGRA picture into a YUY2 picture. Returns false, writing nothing, when the
// arguments are refused: width or height 0, an odd width, a source stride below width * 4,
// a source shorter than height * sourceStride, a destination stride below width * 2, or a
// destination shorter than height * destinationStride.
bool ConvertBgraToYuy2(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride);

}  // namespace velmora::kest::camera
