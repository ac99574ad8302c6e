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

// Where one conversion pass writes. `destination` and `destinationStride` are those of
// ConvertBgraToNv12; `second`, when not empty, receives the same picture at the same stride;
// `sourceCopy`, when not empty, receives each source row (width * 4 bytes) at the source's
// stride. Bytes between rows are left alone. No two ranges may overlap.
struct Nv12PassTargets {
    std::span<std::uint8_t> destination;
    std::uint64_t destinationStride = 0;
    std::span<std::uint8_t> second;
    std::span<std::uint8_t> sourceCopy;
};

// ConvertBgraToNv12 into every target in one pass that reads each source byte once, so the
// pictures are the conversion of exactly the bytes copied, even while another process
// rewrites the source. The copy and the second picture bypass the caches where the
// processor allows it: they are kept for later, not read at once. Refused, writing nothing, as
// ConvertBgraToNv12 refuses, or when a given second picture or copy is too short.
bool ConvertBgraToNv12Pass(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                           std::uint32_t width, std::uint32_t height,
                           const Nv12PassTargets& targets);

// Bytes of an NV12 picture: stride * (height + (height + 1) / 2). The width takes no part.
// A size beyond the 64-bit range gives the largest 64-bit value rather than wrapping.
std::uint64_t Nv12BufferSize(std::uint32_t width, std::uint32_t height, std::uint64_t stride);

}  // namespace velmora::kest::camera
