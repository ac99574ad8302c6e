// A picture's size in pixels.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

struct PictureSize {
    std::uint32_t width;
    std::uint32_t height;
};

}  // namespace velmora::kest::camera
