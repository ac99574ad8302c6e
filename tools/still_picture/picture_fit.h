// Fitting a still picture of any size into the channel's 1920x1080 frame.
#pragma once

#include <cstdint>
#include <span>

#include "producer/picture_placement.h"
#include "tools/still_picture/still_picture.h"

namespace velmora::kest::camera {

// Scales `picture` (nearest pixel) into the placement and paints the bars black, opaque.
void FitToFrame(const StillPicture& picture, std::span<std::uint8_t> frame);

}  // namespace velmora::kest::camera
