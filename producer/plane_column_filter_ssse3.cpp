// SSSE3 plane column filter, sixteen output bytes a step; byte for byte the reference. The
// multiply-add takes the source bytes unsigned and the weights signed (at most 127), and the
// rounding shift by 7 is one rounding multiply by 256.
//
// This file is compiled for SSSE3 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/plane_column_filter.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <tmmintrin.h>

namespace velmora::kest::camera {
namespace {

__m128i FilterGroup(const std::uint8_t* row, const PlaneColumnTaps& taps, int g, __m128i round) {
    const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + taps.load[g]));
    const PlaneColumnGroup& group = taps.groups[g];
    const __m128i pairs =
        _mm_shuffle_epi8(loaded, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.pairing)));
    const __m128i sums =
        _mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.weights)));
    return _mm_mulhrs_epi16(sums, round);
}

}  // namespace

void PlaneColumnFilter_SSSE3(const std::uint8_t* row, const PlaneColumnTaps& taps,
                             std::uint8_t* out) {
    const __m128i round = _mm_set1_epi16(256);
    int g = 0;
    for (; g + 2 <= taps.count; g += 2) {
        const __m128i first = FilterGroup(row, taps, g, round);
        const __m128i second = FilterGroup(row, taps, g + 1, round);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * kPlaneColumnGroup),
                         _mm_packus_epi16(first, second));
    }
    if (g < taps.count) {
        const __m128i last = FilterGroup(row, taps, g, round);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + g * kPlaneColumnGroup),
                         _mm_packus_epi16(last, last));
    }
}

}  // namespace velmora::kest::camera
#endif
