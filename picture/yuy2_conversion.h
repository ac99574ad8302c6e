// BGRA to YUY2 (4:2:2, bytes Y0 Cb Y1 Cr), BT.709 limited range, with NV12's integer
// arithmetic: the same luma, and chroma of each horizontal pixel pair's average.
#pragma once

#include <cstdint>
#include <span>

#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {

// Converts a BGRA picture into a YUY2 picture. Returns false, writing nothing, when the
// arguments are refused: width or height 0, an odd width, a source stride below width * 4,
// a source shorter than height * sourceStride, a destination stride below width * 2, or a
// destination shorter than height * destinationStride.
bool ConvertBgraToYuy2(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride);

// The definition of the result, by the reference row; validates as ConvertBgraToYuy2.
bool ConvertBgraToYuy2Reference(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                                std::uint32_t width, std::uint32_t height,
                                std::span<std::uint8_t> destination,
                                std::uint64_t destinationStride);

// ConvertBgraToYuy2 with an explicit set, so that every set can be held against the
// reference. Validates exactly as ConvertBgraToYuy2 does.
bool ConvertBgraToYuy2With(const Yuy2RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride);

// Where one conversion pass writes. `destination` and `destinationStride` are those of
// ConvertBgraToYuy2; `second`, when not empty, receives the same picture at `secondStride`;
// `sourceCopy`, when not empty, receives each source row (width * 4 bytes) at the source's
// stride. Bytes between rows are left alone. No two ranges may overlap.
struct Yuy2PassTargets {
    std::span<std::uint8_t> destination;
    std::uint64_t destinationStride = 0;
    std::span<std::uint8_t> second;
    std::uint64_t secondStride = 0;
    std::span<std::uint8_t> sourceCopy;
};

// ConvertBgraToYuy2 into every target in one pass that reads each source byte once, so the
// pictures are the conversion of exactly the bytes copied, even while another process
// rewrites the source. The copy and the second picture bypass the caches where the
// processor allows it: they are kept for later, not read at once. Refused,
// writing nothing, as ConvertBgraToYuy2 refuses, or when a given second picture (at its own
// stride, which must hold a row) or copy is too short.
bool ConvertBgraToYuy2Pass(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                           std::uint32_t width, std::uint32_t height,
                           const Yuy2PassTargets& targets);

// ConvertBgraToYuy2Pass with an explicit set. Validates exactly as ConvertBgraToYuy2Pass.
bool ConvertBgraToYuy2PassWith(const Yuy2RowFunctions& rows, std::span<const std::uint8_t> source,
                               std::uint64_t sourceStride, std::uint32_t width,
                               std::uint32_t height, const Yuy2PassTargets& targets);

}  // namespace velmora::kest::camera
