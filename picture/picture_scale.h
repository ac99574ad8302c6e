// Shrinking a BGRA picture to a smaller one with libyuv's box filter.
#pragma once

#include <cstdint>
#include <span>

#include "picture/picture_size.h"

namespace velmora::kest::camera {

// Scales the packed BGRA picture `source` of `sourceSize` into the packed BGRA picture
// `destination` of `destinationSize`. False, writing nothing, when either range is too short
// for its size or a size is empty.
bool ScaleBgra(std::span<const std::uint8_t> source, PictureSize sourceSize,
               std::span<std::uint8_t> destination, PictureSize destinationSize);

}  // namespace velmora::kest::camera
