// libyuv's blend of two rows, out = (top * (256 - f) + bottom * f + 128) >> 8 byte by byte,
// by its fastest row for this processor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

using InterpolateRowFunction = void (*)(std::uint8_t* out, const std::uint8_t* in,
                                        std::ptrdiff_t stride, int bytes, int fraction);

// Chosen once per process.
InterpolateRowFunction SelectedInterpolateRow();

}  // namespace velmora::kest::camera
