// What a client expects an NV12 sample to hold: BT.709 limited-range integer conversion of
// the BGRA picture, written here from the published formulas rather than taken from the
// camera's own conversion code, so that a shared mistake cannot hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::kest::camera::testing {

// Tightly packed BGRA in (stride width * 4), NV12 out with stride width: the luma plane,
// then height / 2 rows of Cb, Cr pairs. Width and height must be even.
std::vector<std::uint8_t> ExpectedNv12(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                       std::uint32_t height);

}  // namespace velmora::kest::camera::testing
