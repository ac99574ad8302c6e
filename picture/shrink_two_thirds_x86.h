// The x86 SIMD two-thirds shrinks: whole steps in SIMD, the rest of each row pair by the
// reference. Call each only when the processor has its instruction set.
#pragma once

#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {

void ShrinkTwoThirds_Any_SSE2(const TwoThirdsRows& rows);
void ShrinkTwoThirds_Any_AVX2(const TwoThirdsRows& rows);

}  // namespace velmora::kest::camera
