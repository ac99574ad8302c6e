// Widening one row of an 8-bit plane by taps worked out once for a scale: each output byte
// weighs two neighbouring source bytes by weights that sum to 128, rounded to the nearest.
// Eight output bytes make a group whose source bytes all lie within one 16-byte load, so
// that a shuffle pairs them and one multiply-add weighs them, with no work per pixel.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

inline constexpr int kPlaneColumnGroup = 8;

// Output byte k of a group weighs the loaded bytes pairing[2k] and pairing[2k + 1] (both
// below 16) by weights[2k] and weights[2k + 1], each at most 127: a byte weighed alone is
// paired with itself at 64 each.
struct PlaneColumnGroup {
    std::uint8_t pairing[16];
    std::int8_t weights[16];
};

// Group g loads the 16 source bytes from load[g] on (all within the row).
struct PlaneColumnTaps {
    const std::int32_t* load = nullptr;
    const PlaneColumnGroup* groups = nullptr;
    int count = 0;
};

// Writes taps.count * kPlaneColumnGroup bytes at `out`.
using PlaneColumnFilterFunction = void (*)(const std::uint8_t* row, const PlaneColumnTaps& taps,
                                           std::uint8_t* out);

// The definition: out = (a * wa + b * wb + 64) >> 7.
void PlaneColumnFilter_C(const std::uint8_t* row, const PlaneColumnTaps& taps, std::uint8_t* out);

#if defined(__x86_64__) || defined(_M_X64)
// Only where the processor has SSSE3; PlaneColumnFilterSsse3 says.
void PlaneColumnFilter_SSSE3(const std::uint8_t* row, const PlaneColumnTaps& taps,
                             std::uint8_t* out);
#endif

// The SSSE3 row where this build and processor have it; null otherwise.
PlaneColumnFilterFunction PlaneColumnFilterSsse3();

// The fastest available, chosen once per process.
PlaneColumnFilterFunction SelectedPlaneColumnFilter();

}  // namespace velmora::kest::camera
