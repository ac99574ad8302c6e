// Shrinking a BGRA row to two thirds of its width with libyuv's bilinear columns for that
// ratio: sample points 0.25 and 1.75 of every three pixels, weighted in libyuv's 7-bit
// arithmetic. The reference of the two-thirds shrink's columns.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

// Writes `width` pixels (even) from the 3 * width / 2 pixels at `bgra`: for pixels p0, p1, p2
// and each byte of them, (p0 * 95 + p1 * 32) >> 7 and (p1 * 31 + p2 * 96) >> 7, as libyuv's
// ARGB column filter.
void ShrinkColumnsTwoThirds_C(const std::uint8_t* bgra, std::uint8_t* shrunk, std::uint32_t width);

}  // namespace velmora::kest::camera
