// A build for a processor without SIMD rows has the reference two-thirds shrink alone.
#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {

ShrinkTwoThirdsFunction ShrinkTwoThirdsSimd() {
    return nullptr;
}

}  // namespace velmora::kest::camera
