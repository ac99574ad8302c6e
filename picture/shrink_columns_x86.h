// The x86 SIMD column shrink: whole steps in SIMD, the rest of the row by the reference.
// Call it only when the processor has AVX2.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

void ShrinkColumnsTwoThirds_Any_AVX2(const std::uint8_t* bgra, std::uint8_t* shrunk,
                                     std::uint32_t width);

}  // namespace velmora::kest::camera
