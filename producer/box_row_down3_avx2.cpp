// AVX2 box row, thirty-two output bytes a step; byte for byte the reference, by the SSSE3 row's
// sums: each 128-bit lane holds four boxes, whose 12 bytes a row a dword permutation brings
// into the lane from one 32-byte load, and a last permutation puts the lanes' output dwords
// back in order.
//
// This file is compiled for AVX2 alone. It must odr-use no inline function or template from a
// header: the linker could keep this file's copy for the whole program.
#include "producer/box_row_down3.h"

#if KEST_BOX_ROW_DOWN3_AVX2
#include <immintrin.h>

namespace velmora::kest::camera {
namespace {

// Eight boxes' rows from the 32 bytes at `at`, whose dwords `lanes` picks: (a + b, c) for
// each, in 16 bits.
__m256i Group(const std::uint8_t* at, __m256i lanes) {
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), lanes);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, spread), _mm256_set1_epi8(1));
}

__m256i BoxSums(const std::uint8_t* in, std::ptrdiff_t stride, int offset, __m256i lanes) {
    const __m256i rows = _mm256_add_epi16(
        _mm256_add_epi16(Group(in + offset, lanes), Group(in + stride + offset, lanes)),
        Group(in + 2 * stride + offset, lanes));
    return _mm256_madd_epi16(rows, _mm256_set1_epi16(1));
}

}  // namespace

void BoxRowDown3_AVX2(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                      int outWidth) {
    // The step's last eight boxes are loaded 8 bytes early, so that no load reaches past the
    // step's 96 bytes.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i lanesLate = _mm256_setr_epi32(2, 3, 4, 0, 5, 6, 7, 0);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i rounding = _mm256_set1_epi16(4);
    const __m256i ninth = _mm256_set1_epi16(static_cast<short>((65536 + 8) / 9));
    int x = 0;
    for (; x + 32 <= outWidth; x += 32) {
        const std::uint8_t* box = in + 3 * x;
        const __m256i low =
            _mm256_packs_epi32(BoxSums(box, stride, 0, lanes), BoxSums(box, stride, 24, lanes));
        const __m256i high = _mm256_packs_epi32(BoxSums(box, stride, 48, lanes),
                                                BoxSums(box, stride, 64, lanesLate));
        const __m256i lowAverage = _mm256_mulhi_epu16(_mm256_add_epi16(low, rounding), ninth);
        const __m256i highAverage = _mm256_mulhi_epu16(_mm256_add_epi16(high, rounding), ninth);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + x),
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lowAverage, highAverage), order));
    }
    if (x < outWidth)
        BoxRowDown3_C(in + 3 * x, stride, out + x, outWidth - x);
}

}  // namespace velmora::kest::camera
#endif
