// The row functions behind ConvertBgraToNv12, and the conversion driven by a chosen set.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera {

// Writes `width` Y bytes for one BGRA row.
using BgraToLumaRowFunction = void (*)(const std::uint8_t* bgra, std::uint8_t* luma,
                                       std::uint32_t width);

// Writes width / 2 (Cb, Cr) pairs for the BGRA rows `upper` and `lower`; width is even.
using BgraToChromaRowFunction = void (*)(const std::uint8_t* upper, const std::uint8_t* lower,
                                         std::uint8_t* chroma, std::uint32_t width);

// One interchangeable implementation of the two passes. Every set must give the
// reference result byte for byte.
struct Nv12RowFunctions {
    BgraToLumaRowFunction luma;
    BgraToChromaRowFunction chroma;
};

void BgraToLumaRow_C(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width);
void BgraToChromaRow_C(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* chroma,
                       std::uint32_t width);

inline constexpr Nv12RowFunctions kReferenceNv12Rows{BgraToLumaRow_C, BgraToChromaRow_C};

// The set ConvertBgraToNv12 uses, chosen once per process.
const Nv12RowFunctions& SelectedNv12Rows();

// ConvertBgraToNv12 with an explicit set, so that every set can be held against the
// reference. Validates exactly as ConvertBgraToNv12 does.
bool ConvertBgraToNv12With(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride);

}  // namespace velmora::kest::camera
