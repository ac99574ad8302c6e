// Shrinking a BGRA row to two thirds of its width: every three pixels give two, sampled at
// 0.25 and 1.75 of the three, each a 3:1 blend of its two nearest pixels whose weights sum to
// one, so that a flat row keeps its colour. The reference of the two-thirds shrink's columns.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

// Writes `width` pixels (even) from the 3 * width / 2 pixels at `bgra`: for pixels p0, p1, p2
// and each byte of them, (3 * p0 + p1 + 2) >> 2 and (p1 + 3 * p2 + 2) >> 2.
void ShrinkColumnsTwoThirds_C(const std::uint8_t* bgra, std::uint8_t* shrunk, std::uint32_t width);

}  // namespace velmora::kest::camera
