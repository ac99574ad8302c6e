/*
 * Narrows little-endian two-byte samples to single bytes by adding half a step, shifting and
 * clamping.
 */
#include "tools/kest_feed/video_input/sample_depth.h"

namespace velmora::kest::camera {

// libyuv's Convert16To8Plane drops the low bits; rounding halves the error it leaves.
void ReduceToEightBits(std::span<const std::uint8_t> samples, std::uint32_t bitDepth,
                       std::span<std::uint8_t> out) {
    const std::uint32_t shift = bitDepth - 8;
    // Needs a depth of at least 9: at 8 the shift count here would wrap below zero.
    const std::uint32_t half = 1u << (shift - 1);
    const std::size_t count = out.size() < samples.size() / 2 ? out.size() : samples.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t sample = samples[2 * i] | (std::uint32_t{samples[2 * i + 1]} << 8);
        // At 10 bits, 513 gives 515 >> 2 = 128, while 1023 gives 256 and needs the clamp.
        const std::uint32_t reduced = (sample + half) >> shift;
        out[i] = static_cast<std::uint8_t>(reduced > 255 ? 255 : reduced);
    }
}

}  // namespace velmora::kest::camera
