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

// Consecutive frames differ in every byte, so a mix inside a row shows as well.
inline std::uint8_t FillByteOfFrame(std::uint64_t frame) {
    return (frame & 1) != 0 ? 0xA5 : 0x5A;
}

// Rewrites only the frame number at the start of every row, which is cheap enough for a
// producer to do per frame on a picture already painted for a frame of the same parity.
inline void NumberRows(std::span<std::uint8_t> picture, std::uint64_t frame) {
    for (std::size_t row = 0; row < kFrameHeight; ++row)
        std::memcpy(picture.data() + row * kFrameStride, &frame, sizeof frame);
}

inline void PaintFrame(std::span<std::uint8_t> picture, std::uint64_t frame) {
    std::memset(picture.data(), FillByteOfFrame(frame), kFrameBytes);
    NumberRows(picture, frame);
}

// True when `picture` is exactly the painting of the frame that `stamp` names.
inline bool IsWholeFrame(std::span<const std::uint8_t> picture, std::uint64_t stamp,
                         std::uint64_t& frame) {
    if (stamp < 17 || (stamp - 17) % 1000003u != 0)
        return false;
    frame = (stamp - 17) / 1000003u;
    const std::uint8_t fill = FillByteOfFrame(frame);
    for (std::size_t row = 0; row < kFrameHeight; ++row) {
        const std::uint8_t* bytes = picture.data() + row * kFrameStride;
        std::uint64_t number = 0;
        std::memcpy(&number, bytes, sizeof number);
        if (number != frame)
            return false;
        for (std::size_t i = sizeof number; i < kFrameStride; ++i) {
            if (bytes[i] != fill)
                return false;
        }
    }
    return true;
}

}  // namespace velmora::kest::camera::testing
