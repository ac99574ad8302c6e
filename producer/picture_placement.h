// Where a picture of any size lands in the channel's 1920x1080 frame when it is fitted in.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

struct FitPlacement {
    int left, top, width, height;  // where the scaled picture lands in the frame
};

// As large as fits with the picture's own proportions, centred; the rest is left for bars.
FitPlacement PlaceToFit(std::uint32_t width, std::uint32_t height);

}  // namespace velmora::kest::camera
