// The AVX2 column shrink of an x86-64 build, offered only where the processor can run it.
#include "picture/shrink_columns_x86.h"
#include "picture/cpu_features_x86.h"
#include "picture/shrink_columns.h"

namespace velmora::kest::camera {

ShrinkColumnsFunction ShrinkColumnsTwoThirdsSimd() {
    return DetectX86Features().avx2 ? ShrinkColumnsTwoThirds_Any_AVX2 : nullptr;
}

}  // namespace velmora::kest::camera
