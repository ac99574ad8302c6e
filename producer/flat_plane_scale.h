// Scaling one 8-bit plane so that an area of one value keeps exactly that value at any size:
// every filter tap set sums to one. libyuv's bilinear plane filter does (both ways); its box
// filter, which it keeps for shrinking by more than two, rounds its reciprocal weights down,
// so such shrinking averages boxes here instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

// Whether scaling `width` x `height` to `outWidth` x `outHeight` averages boxes, which
// needs working memory of BoxSumsBytes(width) beside the planes.
bool ShrinksByBoxes(int width, int height, int outWidth, int outHeight);
std::size_t BoxSumsBytes(int width);

// `sums` holds BoxSumsBytes(width) where ShrinksByBoxes, else may be null.
void ScaleFlatPlane(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out,
                    int outStride, int outWidth, int outHeight, std::uint32_t* sums);

}  // namespace velmora::kest::camera
