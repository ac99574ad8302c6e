/*
 * Checks that both pictures have pixels and fit their ranges, then has libyuv resample one into
 * the other with its box filter. Rows are taken as packed, so each stride is four times the width.
 */
#include "picture/picture_scale.h"

#include <libyuv/scale_argb.h>

namespace velmora::kest::camera {
namespace {

// Widening the width first keeps the product out of 32-bit arithmetic: 40000 x 40000 pixels need
// 6400000000 bytes.
std::uint64_t PackedBytes(PictureSize size) {
    return std::uint64_t{size.width} * size.height * 4;
}

}  // namespace

bool ScaleBgra(std::span<const std::uint8_t> source, PictureSize sourceSize,
               std::span<std::uint8_t> destination, PictureSize destinationSize) {
    // A zero width or height makes the product zero, so one comparison covers both.
    if (PackedBytes(sourceSize) == 0 || PackedBytes(destinationSize) == 0 ||
        source.size() < PackedBytes(sourceSize) ||
        destination.size() < PackedBytes(destinationSize)) {
        return false;
    }
    // libyuv's ARGB is the byte order B, G, R, A: the camera's BGRA.
    return libyuv::ARGBScale(source.data(), static_cast<int>(sourceSize.width * 4),
                             static_cast<int>(sourceSize.width),
                             static_cast<int>(sourceSize.height), destination.data(),
                             static_cast<int>(destinationSize.width * 4),
                             static_cast<int>(destinationSize.width),
                             static_cast<int>(destinationSize.height), libyuv::kFilterBox) == 0;
}

}  // namespace velmora::kest::camera
