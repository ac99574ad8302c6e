// A build for a processor without SIMD rows has the reference column shrink alone.
#include "picture/shrink_columns.h"

namespace velmora::kest::camera {

ShrinkColumnsFunction ShrinkColumnsTwoThirdsSimd() {
    return nullptr;
}

}  // namespace velmora::kest::camera
