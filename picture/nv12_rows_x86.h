// The x86 SIMD row functions. Each takes any width: whole vectors in SIMD, the rest of the
// row by the reference rows. Call one only when the processor has its instruction set.
#pragma once

#include <cstdint>

#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

void BgraToLumaRow_Any_SSE2(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width);
void BgraToChromaRow_Any_SSE2(const std::uint8_t* upper, const std::uint8_t* lower,
                              std::uint8_t* chroma, std::uint32_t width);
void BgraToNv12RowPair_Any_SSE2(const std::uint8_t* upper, const std::uint8_t* lower,
                                std::uint8_t* upperLuma, std::uint8_t* lowerLuma,
                                std::uint8_t* chroma, std::uint32_t width);

void BgraToNv12Pass_SSE2(const Nv12Pass& pass);

void BgraToLumaRow_Any_AVX2(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width);
void BgraToChromaRow_Any_AVX2(const std::uint8_t* upper, const std::uint8_t* lower,
                              std::uint8_t* chroma, std::uint32_t width);
void BgraToNv12RowPair_Any_AVX2(const std::uint8_t* upper, const std::uint8_t* lower,
                                std::uint8_t* upperLuma, std::uint8_t* lowerLuma,
                                std::uint8_t* chroma, std::uint32_t width);
void BgraToNv12Pass_AVX2(const Nv12Pass& pass);

}  // namespace velmora::kest::camera
