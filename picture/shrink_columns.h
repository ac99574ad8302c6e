// Shrinking a BGRA row to two thirds of its width with libyuv's bilinear columns for that
// ratio, whose general kernel takes as long as the rest of a request: sample points 0.25
// and 1.75 of every three pixels, weighted in libyuv's 7-bit arithmetic.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

// Writes `width` pixels (even) from the 3 * width / 2 pixels at `bgra`.
using ShrinkColumnsFunction = void (*)(const std::uint8_t* bgra, std::uint8_t* shrunk,
                                       std::uint32_t width);

// The definition of the result: for pixels p0, p1, p2 and each byte of them,
// (p0 * 95 + p1 * 32) >> 7 and (p1 * 31 + p2 * 96) >> 7, as libyuv's ARGB column filter.
void ShrinkColumnsTwoThirds_C(const std::uint8_t* bgra, std::uint8_t* shrunk, std::uint32_t width);

// The AVX2 row where this build and processor have it; null otherwise.
ShrinkColumnsFunction ShrinkColumnsTwoThirdsSimd();

// The fastest available, chosen once per process.
ShrinkColumnsFunction SelectedShrinkColumnsTwoThirds();

}  // namespace velmora::kest::camera
