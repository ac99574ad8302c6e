// BGRA to YUY2 (4:2:2, bytes Y0 Cb Y1 Cr), BT.709 limited range, with NV12's integer
// arithmetic: the same luma, and chroma of each horizontal pixel pair's average.
#pragma once

#include <cstdint>
#include <span>

#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

// Converts a BGRA picture into a YUY2 picture. Returns false, writing nothing, when the
// arguments are refused: width or height 0, an odd width, a source stride below width * 4,
// a source shorter than height * sourceStride, a destination stride below width * 2, or a
// destination shorter than height * destinationStride.
bool ConvertBgraToYuy2(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride);

// The definition of the result, pixel pair by pixel pair; validates as ConvertBgraToYuy2.
bool ConvertBgraToYuy2Reference(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                                std::uint32_t width, std::uint32_t height,
                                std::span<std::uint8_t> destination,
                                std::uint64_t destinationStride);

// ConvertBgraToYuy2 on an explicit set of NV12 rows: their luma row, and their chroma row
// given the same row twice, whose 2x2 average is the pair's average. Validates as
// ConvertBgraToYuy2; ConvertBgraToYuy2 is this with SelectedNv12Rows().
bool ConvertBgraToYuy2With(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride);

}  // namespace velmora::kest::camera
