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

// Output pixels a period of taps that repeat, as where a scale's ratio is a small fraction
// (1280 to 1920: every 2 source pixels give 3); a whole number of 4-pixel groups.
inline constexpr int kPeriodicColumns = 12;
inline constexpr int kPeriodicGroups = kPeriodicColumns / 4;

struct PeriodicColumns;

// Output pixel x blends source pixels left[x] and left[x] + 1 (both within the row, left
// never decreasing) by weights[2x] and weights[2x + 1], which sum to 128. `periodic`, where
// given, says where these taps repeat, for the layout it was planned for; the result is
// the same without it.
struct ArgbColumnTaps {
    const std::int32_t* left = nullptr;
    const std::uint8_t* weights = nullptr;
    const PeriodicColumns* periodic = nullptr;
};

// From output pixel `from` to `to`, every kPeriodicColumns output pixels take the same
// weights `step` source pixels further on. Each 4-pixel group of a period reads its source
// pixels from one 16-byte load, `load` source pixels after the period's first left pixel,
// pairs their bytes in BGRA order by two shuffles (an index with its top bit set gives zero,
// an opaque alpha's placeholder) and weighs the pairs by signed bytes (a pixel weighed 128 is
// paired with itself at 64 each): the shuffles and weights of a whole row come from these few
// bytes, worked out once for a scale instead of for every pixel of every row.
struct PeriodicColumns {
    int from = 0;
    int to = 0;
    int step = 0;
    int load[kPeriodicGroups] = {};
    alignas(16) std::uint8_t pairing[kPeriodicGroups][2][16] = {};
    alignas(16) std::int8_t weights[kPeriodicGroups][2][16] = {};
};

// The period of `taps` for rows laid out as `layout` (its pixel bytes and order), where at
// least two periods repeat and each group's pixels fit one 16-byte load; false otherwise.
bool PlanPeriodicColumns(const ColumnSource& layout, const ArgbColumnTaps& taps, int outWidth,
                         PeriodicColumns& plan);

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
