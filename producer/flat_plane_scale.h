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

// The working memory ScaleFlatPlane needs beside the planes for this scale (box sums, or an
// enlargement's widened rows and taps); 0 for none.
std::size_t FlatPlaneScratchBytes(int width, int height, int outWidth, int outHeight);

// Whether each output row reads only source rows of its own (boxes, or libyuv's exact halving
// and quartering), so that the result can be made a band of rows at a time with its bytes
// unchanged, while the band is still in cache.
bool ScalesInBands(int width, int height, int outWidth, int outHeight);

// `scratch` holds FlatPlaneScratchBytes, 4-byte aligned; null where that is 0.
void ScaleFlatPlane(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out,
                    int outStride, int outWidth, int outHeight, std::uint32_t* scratch);

// Output rows [firstRow, firstRow + rows) of ScaleFlatPlane's result, the first at `out`;
// where ScalesInBands.
void ScaleFlatPlaneBand(const std::uint8_t* in, int inStride, int width, int height,
                        std::uint8_t* out, int outStride, int outWidth, int outHeight, int firstRow,
                        int rows, std::uint32_t* sums);

}  // namespace velmora::kest::camera
