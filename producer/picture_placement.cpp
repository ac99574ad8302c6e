/*
 * Works out the rectangle a picture takes in the channel's frame when scaled to fit with its
 * proportions kept, centred between two bars where one side falls short.
 */
#include "producer/picture_placement.h"

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {

FitPlacement PlaceToFit(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t frameWidth = kFrameWidth;
    const std::uint64_t frameHeight = kFrameHeight;
    if (width == 0 || height == 0)
        return {0, 0, 0, 0};
    std::uint64_t scaledWidth = frameWidth;
    std::uint64_t scaledHeight = frameHeight;
    // Cross-multiplying compares the proportions without rounding: 1280x720 gives 1382400 on both
    // sides and fills the frame.
    if (std::uint64_t{width} * frameHeight >= std::uint64_t{height} * frameWidth) {
        // Wider than the frame: full width, bars above and below; rounded to nearest row.
        scaledHeight =
            (std::uint64_t{height} * frameWidth * 2 + width) / (2 * std::uint64_t{width});
        // A very flat picture, such as 7680x1, would round to no rows at all.
        if (scaledHeight == 0)
            scaledHeight = 1;
    } else {
        // 640x480 becomes 1440 columns, leaving bars of 240 on each side.
        scaledWidth =
            (std::uint64_t{width} * frameHeight * 2 + height) / (2 * std::uint64_t{height});
        if (scaledWidth == 0)
            scaledWidth = 1;
    }
    return {static_cast<int>((frameWidth - scaledWidth) / 2),
            static_cast<int>((frameHeight - scaledHeight) / 2), static_cast<int>(scaledWidth),
            static_cast<int>(scaledHeight)};
}

}  // namespace velmora::kest::camera
