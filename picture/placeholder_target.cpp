#include "picture/placeholder_target.h"

#include <cstddef>

namespace velmora::kest::camera {

bool PlaceholderTargetAccepted(std::span<const std::uint8_t> target, std::uint64_t stride,
                               PictureSize size) {
    const std::uint64_t rowBytes = std::uint64_t{size.width} * 4;
    if (stride < rowBytes)
        return false;
    if (size.height == 0)
        return true;
    // Dividing instead of multiplying: a huge stride must not wrap the product into a
    // length that a short buffer passes.
    return stride <= std::uint64_t{target.size()} / size.height;
}

void FillPlaceholderFallback(std::span<std::uint8_t> target, std::uint64_t stride,
                             PictureSize size) {
    for (std::uint32_t row = 0; row < size.height; ++row) {
        std::uint8_t* pixel = target.data() + static_cast<std::size_t>(row * stride);
        for (std::uint32_t column = 0; column < size.width; ++column, pixel += 4) {
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 0;
            pixel[3] = 255;
        }
    }
}

}  // namespace velmora::kest::camera
