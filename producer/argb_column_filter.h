// Widening or narrowing one row of 3- or 4-byte pixels into BGRA by weighing two neighbouring
// source pixels, each byte alike, by weights that sum to exactly 128: a flat area keeps its
// value at any size, which libyuv's ARGB column filter (weights summing to 127) does not.
// The bytes are put into BGRA order on the way, so that no pass converts the source first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

// One source row: `width` pixels of `pixelBytes` (3 or 4), and for each BGRA byte the byte
// of a source pixel it comes from, or -1 for an opaque alpha.
struct ColumnSource {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int pixelBytes = 4;
    int order[4] = {0, 1, 2, 3};
};

// Output pixel x blends source pixels left[x] and left[x] + 1 (both within the row, left
// never decreasing) by weights[2x] and weights[2x + 1], which sum to 128.
struct ArgbColumnTaps {
    const std::int32_t* left = nullptr;
    const std::uint8_t* weights = nullptr;
};

using ArgbColumnFilterFunction = void (*)(const ColumnSource& source, const ArgbColumnTaps& taps,
                                          std::uint8_t* out, int outWidth);

// The definition of the result: out = (a * weights[2x] + b * weights[2x + 1] + 64) >> 7 for
// each byte, 255 for an opaque alpha.
void ArgbColumnFilter_C(const ColumnSource& source, const ArgbColumnTaps& taps, std::uint8_t* out,
                        int outWidth);

#if defined(__x86_64__) || defined(_M_X64)
// Only where the processor has SSSE3; ArgbColumnFilterSsse3 says.
void ArgbColumnFilter_SSSE3(const ColumnSource& source, const ArgbColumnTaps& taps,
                            std::uint8_t* out, int outWidth);
#endif

// The SSSE3 row where this build and processor have it; null otherwise.
ArgbColumnFilterFunction ArgbColumnFilterSsse3();

// The fastest available, chosen once per process.
ArgbColumnFilterFunction SelectedArgbColumnFilter();

}  // namespace velmora::kest::camera
