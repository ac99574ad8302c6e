// The x86 SIMD YUY2 rows. Each takes any even width: whole vectors in SIMD, the rest of the
// row by the reference row. Call one only when the processor has its instruction set.
#pragma once

#include <cstdint>

#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {

void BgraToYuy2Row_Any_SSE2(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width);
void BgraToYuy2Pass_SSE2(const Yuy2Pass& pass);

void BgraToYuy2Row_Any_AVX2(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width);
void BgraToYuy2Pass_AVX2(const Yuy2Pass& pass);

}  // namespace velmora::kest::camera
