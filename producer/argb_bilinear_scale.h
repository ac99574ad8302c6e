// Bilinear scaling of 3- or 4-byte pixels into BGRA, every byte of a pixel weighed alike by weights
// that sum to one, so that a flat area of any colour and alpha keeps it exactly: each source row is
// filtered across once into a row of the placement's width, and two such rows are blended
// straight into the output. No split into planes and merge back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "producer/argb_column_filter.h"

namespace velmora::kest::camera {

// The column taps of a row `width` source pixels wide scaled to `outWidth` (at least 2),
// the centres of both aligned: outWidth left pixels and twice as many weights.
void PlaceArgbColumnTaps(int width, int outWidth, std::int32_t* left, std::uint8_t* weights);

// Working memory ScaleArgbBilinear needs for rows `outWidth` pixels wide.
std::size_t ArgbBilinearBytes(int outWidth);

// The rows of `in` (its first row, its width, pixel bytes and order) at `inStride`, at least
// 2 x 2, into BGRA at `out`; `scratch` holds ArgbBilinearBytes(outWidth), 4-byte aligned.
void ScaleArgbBilinear(const ColumnSource& in, int inStride, int height, std::uint8_t* out,
                       int outStride, int outWidth, int outHeight, std::uint8_t* scratch);

}  // namespace velmora::kest::camera
