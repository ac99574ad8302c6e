// SSSE3 box row, sixteen output bytes a step; byte for byte the reference. Each group of four
// boxes' 12 source bytes of a row is loaded at once and shuffled into four of (a, b, c, 0),
// which one multiply-add by ones sums to (a + b, c) in 16 bits; the three rows are added, a
// second multiply-add finishes each box's sum, and the rounded division by 9 is a high-half
// multiplication by ceil(2^16 / 9), exact for every sum plus 4 below 2^15 (a box sums to at
// most 2295).
//
// This file is compiled for SSSE3 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/box_row_down3.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <tmmintrin.h>

namespace velmora::kest::camera {
namespace {

// Four boxes' rows at `at`: (a + b, c) for each, in 16 bits. The last group of a step is
// loaded 4 bytes early, so that no load reaches past the step's 48 bytes.
__m128i Group(const std::uint8_t* at, __m128i spread) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, spread), _mm_set1_epi8(1));
}

__m128i BoxSums(const std::uint8_t* in, std::ptrdiff_t stride, int offset, __m128i spread) {
    const __m128i rows = _mm_add_epi16(
        _mm_add_epi16(Group(in + offset, spread), Group(in + stride + offset, spread)),
        Group(in + 2 * stride + offset, spread));
    return _mm_madd_epi16(rows, _mm_set1_epi16(1));
}

}  // namespace

void BoxRowDown3_SSSE3(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                       int outWidth) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spreadLate =
        _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i rounding = _mm_set1_epi16(4);
    const __m128i ninth = _mm_set1_epi16(static_cast<short>((65536 + 8) / 9));
    int x = 0;
    for (; x + 16 <= outWidth; x += 16) {
        const std::uint8_t* box = in + 3 * x;
        const __m128i low =
            _mm_packs_epi32(BoxSums(box, stride, 0, spread), BoxSums(box, stride, 12, spread));
        const __m128i high =
            _mm_packs_epi32(BoxSums(box, stride, 24, spread), BoxSums(box, stride, 32, spreadLate));
        const __m128i lowAverage = _mm_mulhi_epu16(_mm_add_epi16(low, rounding), ninth);
        const __m128i highAverage = _mm_mulhi_epu16(_mm_add_epi16(high, rounding), ninth);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(lowAverage, highAverage));
    }
    if (x < outWidth)
        BoxRowDown3_C(in + 3 * x, stride, out + x, outWidth - x);
}

}  // namespace velmora::kest::camera
#endif
