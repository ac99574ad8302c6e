// Fitting a still picture of any size into the channel's 1920x1080 frame.
#pragma once

#include <cstdint>
#include <span>

#include "tools/kest_feed/still_picture.h"

namespace velmora::kest::camera {

struct FitPlacement {
    int left, top, width, height;  // where the scaled picture lands in the frame
};

// As large as fits with the picture's own proportions, centred; the rest stays black.
FitPlacement PlaceToFit(std::uint32_t width, std::uint32_t height);

// Scales `picture` (nearest pixel) into the placement and paints the bars black, opaque.
void FitToFrame(const StillPicture& picture, std::span<std::uint8_t> frame);

}  // namespace velmora::kest::camera
