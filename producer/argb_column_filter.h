// Widening or narrowing one row of 4-byte pixels by weighing two neighbouring source pixels,
// each byte of a pixel alike, by weights that sum to exactly 128: a flat area keeps its value
// at any size, which libyuv's ARGB column filter (weights summing to 127) does not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

// Output pixel x blends source pixels left[x] and left[x] + 1 (both within the row) by
// weights[2x] and weights[2x + 1] (summing to 128) on every byte.
struct ArgbColumnTaps {
    const std::int32_t* left = nullptr;
    const std::uint8_t* weights = nullptr;
};

using ArgbColumnFilterFunction = void (*)(const std::uint8_t* source, const ArgbColumnTaps& taps,
                                          std::uint8_t* out, int outWidth);

// The definition of the result: out = (a * weights[2x] + b * weights[2x + 1] + 64) >> 7.
void ArgbColumnFilter_C(const std::uint8_t* source, const ArgbColumnTaps& taps, std::uint8_t* out,
                        int outWidth);

#if defined(__x86_64__) || defined(_M_X64)
// Only where the processor has SSSE3; ArgbColumnFilterSsse3 says.
void ArgbColumnFilter_SSSE3(const std::uint8_t* source, const ArgbColumnTaps& taps,
                            std::uint8_t* out, int outWidth);
#endif

// The SSSE3 row where this build and processor have it; null otherwise.
ArgbColumnFilterFunction ArgbColumnFilterSsse3();

// The fastest available, chosen once per process.
ArgbColumnFilterFunction SelectedArgbColumnFilter();

}  // namespace velmora::kest::camera
