/*
 * Scales a still picture into a channel frame by nearest pixel, keeping black around it where it
 * does not fill the frame.
 */
#include "tools/still_picture/picture_fit.h"

#include <cstring>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {

void FitToFrame(const StillPicture& picture, std::span<std::uint8_t> frame) {
    // A frame that is too small is left untouched; in a larger one only the first kFrameBytes are
    // written.
    if (frame.size() < kFrameBytes)
        return;
    // Opaque black goes in first, so it forms the bars and is also the whole result when the
    // picture's size check fails.
    for (std::size_t i = 0; i < kFrameBytes; i += 4) {
        frame[i] = frame[i + 1] = frame[i + 2] = 0;
        frame[i + 3] = 255;
    }
    // The copy below trusts width and height, so they must match the buffer. Widening to size_t
    // first keeps the product from wrapping at 32 bits on 64-bit builds.
    if (picture.bgra.size() != std::size_t{picture.width} * picture.height * 4)
        return;
    const FitPlacement place = PlaceToFit(picture.width, picture.height);
    for (int y = 0; y < place.height; ++y) {
        // The source pixel under the centre of each destination pixel.
        const std::uint64_t sourceY =
            (std::uint64_t(2 * y + 1) * picture.height) / (2 * std::uint64_t(place.height));
        const std::uint8_t* sourceRow =
            picture.bgra.data() + sourceY * std::uint64_t{picture.width} * 4;
        std::uint8_t* row = frame.data() + static_cast<std::size_t>(place.top + y) * kFrameStride +
                            static_cast<std::size_t>(place.left) * 4;
        for (int x = 0; x < place.width; ++x) {
            // For a width of 4 shown at 8, x = 0 gives 1 * 4 / 16 = 0 and x = 7 gives 15 * 4 / 16
            // = 3, so the index stays below the source width.
            const std::uint64_t sourceX =
                (std::uint64_t(2 * x + 1) * picture.width) / (2 * std::uint64_t(place.width));
            std::memcpy(row + static_cast<std::size_t>(x) * 4, sourceRow + sourceX * 4, 4);
        }
    }
}

}  // namespace velmora::kest::camera
