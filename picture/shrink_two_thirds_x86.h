// The x86 SIMD two-thirds shrink: whole steps in SIMD, the rest of each row pair by the
// reference. Call it only when the processor has AVX2.
#pragma once

#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {

void ShrinkTwoThirds_Any_AVX2(const TwoThirdsRows& rows);

}  // namespace velmora::kest::camera
