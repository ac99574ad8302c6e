// Enlarging one 8-bit plane both ways with the bytes of libyuv's bilinear plane scaler: source
// positions step from the first pixel to the last by its 16.16 slope, each source row is
// widened once and two widened rows are blended into each output row, by libyuv's own blend.
// Only the widening is this SDK's: its taps are worked out once for a scale, not for every
// pixel of every row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

// Whether `width` x `height` to `outWidth` x `outHeight` is such an enlargement: wider and
// taller, at least 16 x 2, and not libyuv's own doubling (which it filters otherwise).
bool EnlargesPlaneBilinear(int width, int height, int outWidth, int outHeight);

// Working memory EnlargePlaneBilinear needs for rows `outWidth` bytes wide.
std::size_t PlaneBilinearUpBytes(int outWidth);

// Where EnlargesPlaneBilinear; `scratch` holds PlaneBilinearUpBytes(outWidth), 4-byte aligned.
void EnlargePlaneBilinear(const std::uint8_t* in, int inStride, int width, int height,
                          std::uint8_t* out, int outStride, int outWidth, int outHeight,
                          std::uint8_t* scratch);

}  // namespace velmora::kest::camera
