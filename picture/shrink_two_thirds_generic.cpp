// A build for a processor without SIMD rows has the reference two-thirds shrink alone.
#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {

ShrinkTwoThirdsFunction ShrinkTwoThirdsAvx2() {
    return nullptr;
}

ShrinkTwoThirdsFunction ShrinkTwoThirdsSse2() {
    return nullptr;
}

}  // namespace velmora::kest::camera
