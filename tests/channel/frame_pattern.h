// Pictures that say which frame they are in every row, so that a copy mixing two frames
// is recognised wherever the mix happens.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera::testing {

inline std::uint64_t StampOfFrame(std::uint64_t frame) {
    return frame * 1000003u + 17u;
}

// Every byte carries the frame's low byte; every row starts with the whole frame number.
inline void PaintFrame(std::span<std::uint8_t> picture, std::uint64_t frame) {
    std::memset(picture.data(), static_cast<int>(frame & 0xFF), kFrameBytes);
    for (std::size_t row = 0; row < kFrameHeight; ++row)
        std::memcpy(picture.data() + row * kFrameStride, &frame, sizeof frame);
}

// True when `picture` is exactly the painting of the frame that `stamp` names.
inline bool IsWholeFrame(std::span<const std::uint8_t> picture, std::uint64_t stamp,
                         std::uint64_t& frame) {
    if (stamp < 17 || (stamp - 17) % 1000003u != 0)
        return false;
    frame = (stamp - 17) / 1000003u;
    const std::uint8_t low = static_cast<std::uint8_t>(frame & 0xFF);
    for (std::size_t row = 0; row < kFrameHeight; ++row) {
        const std::uint8_t* bytes = picture.data() + row * kFrameStride;
        std::uint64_t number = 0;
        std::memcpy(&number, bytes, sizeof number);
        if (number != frame)
            return false;
        for (std::size_t i = sizeof number; i < kFrameStride; ++i) {
            if (bytes[i] != low)
                return false;
        }
    }
    return true;
}

}  // namespace velmora::kest::camera::testing
