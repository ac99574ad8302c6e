// The reference YUY2 row: it defines the conversion's result.
#include <algorithm>

#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {

namespace {

// NV12's luma and chroma formulas (BT.709 limited range, 16.16 fixed point), weights and
// all; only the chroma's average differs, over a pixel pair instead of a 2x2 block.
std::uint8_t Luma(std::uint32_t b, std::uint32_t g, std::uint32_t r) {
    return static_cast<std::uint8_t>(
        std::min<std::uint32_t>((4064 * b + 40254 * g + 11966 * r + 1081344) >> 16, 255));
}

std::uint8_t Clamped(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value >> 16, 0, 255));
}

}  // namespace

void BgraToYuy2Row_C(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width) {
    for (std::uint32_t x = 0; x + 1 < width; x += 2, bgra += 8, yuy2 += 4) {
        // Each byte is read once, so a source rewritten meanwhile cannot mix two pictures
        // within a pixel pair.
        const std::uint8_t b0 = bgra[0], g0 = bgra[1], r0 = bgra[2];
        const std::uint8_t b1 = bgra[4], g1 = bgra[5], r1 = bgra[6];
        const std::int32_t b = (b0 + b1) >> 1;
        const std::int32_t g = (g0 + g1) >> 1;
        const std::int32_t r = (r0 + r1) >> 1;
        yuy2[0] = Luma(b0, g0, r0);
        yuy2[1] = Clamped(28782 * b - 22187 * g - 6595 * r + 8421376);
        yuy2[2] = Luma(b1, g1, r1);
        yuy2[3] = Clamped(28782 * r - 26146 * g - 2639 * b + 8421376);
    }
}

}  // namespace velmora::kest::camera
