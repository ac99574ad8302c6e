// BGRA to NV12, BT.709 limited range, integer arithmetic.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera {

// Converts a BGRA picture into an NV12 picture (luma plane, then interleaved Cb/Cr at
// height * destinationStride). Returns false, writing nothing, when the arguments are
// refused: width or height 0 or odd, a source stride below width * 4, a source shorter
// than height * sourceStride, a destination stride below width, or a destination shorter
// than Nv12BufferSize(width, height, destinationStride).
bool ConvertBgraToNv12(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride);

// Bytes of an NV12 picture: stride * (height + (height + 1) / 2). The width takes no part.
// A size beyond the 64-bit range gives the largest 64-bit value rather than wrapping.
std::uint64_t Nv12BufferSize(std::uint32_t width, std::uint32_t height, std::uint64_t stride);

}  // namespace velmora::kest::camera
