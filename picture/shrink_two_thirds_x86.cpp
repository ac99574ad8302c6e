// The SIMD two-thirds shrinks of an x86-64 build, each offered only where the processor can
// run it.
#include "picture/shrink_two_thirds_x86.h"
#include "picture/cpu_features_x86.h"
#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {

ShrinkTwoThirdsFunction ShrinkTwoThirdsAvx2() {
    return DetectX86Features().avx2 ? ShrinkTwoThirds_Any_AVX2 : nullptr;
}

ShrinkTwoThirdsFunction ShrinkTwoThirdsSse2() {
    return DetectX86Features().sse2 ? ShrinkTwoThirds_Any_SSE2 : nullptr;
}

}  // namespace velmora::kest::camera
