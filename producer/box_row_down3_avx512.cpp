// AVX-512 box row (its byte instructions and byte permutation), sixty-four output bytes a
// step; byte for byte the reference, by the SSSE3 row's sums: one byte permutation spreads
// sixteen boxes' 48 bytes a row into (a, b, c, 0), with the zeros masked in, and a last dword
// permutation undoes the lane order of the packs.
//
// This file is compiled for AVX-512 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/box_row_down3.h"

#if KEST_BOX_ROW_DOWN3_AVX512
#include <immintrin.h>

namespace velmora::kest::camera {
namespace {

// Every fourth byte: the zero beside each box's three.
constexpr __mmask64 kBoxBytes = 0x7777777777777777ull;

// Sixteen boxes' rows from the 64 bytes at `at`, whose bytes `spread` picks: (a + b, c) for
// each, in 16 bits.
__m512i Group(const std::uint8_t* at, __m512i spread) {
    const __m512i bytes = _mm512_maskz_permutexvar_epi8(kBoxBytes, spread, _mm512_loadu_si512(at));
    return _mm512_maddubs_epi16(bytes, _mm512_set1_epi8(1));
}

__m512i BoxSums(const std::uint8_t* in, std::ptrdiff_t stride, int offset, __m512i spread) {
    const __m512i rows = _mm512_add_epi16(
        _mm512_add_epi16(Group(in + offset, spread), Group(in + stride + offset, spread)),
        Group(in + 2 * stride + offset, spread));
    return _mm512_madd_epi16(rows, _mm512_set1_epi16(1));
}

// Byte 4k + i of the spread takes the box's byte 3k + i, shifted by `skip` bytes.
__m512i Spread(int skip) {
    alignas(64) std::uint8_t indices[64];
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 4; ++i)
            indices[4 * k + i] = static_cast<std::uint8_t>(skip + 3 * k + (i < 3 ? i : 0));
    return _mm512_load_si512(indices);
}

}  // namespace

void BoxRowDown3_AVX512(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                        int outWidth) {
    // The step's last sixteen boxes are loaded 16 bytes early, so that no load reaches past
    // the step's 192 bytes.
    const __m512i spread = Spread(0);
    const __m512i spreadLate = Spread(16);
    // After the packs, lane i holds boxes 4i to 4i + 3 of each group in turn.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i rounding = _mm512_set1_epi16(4);
    const __m512i ninth = _mm512_set1_epi16(static_cast<short>((65536 + 8) / 9));
    int x = 0;
    for (; x + 64 <= outWidth; x += 64) {
        const std::uint8_t* box = in + 3 * x;
        const __m512i low =
            _mm512_packs_epi32(BoxSums(box, stride, 0, spread), BoxSums(box, stride, 48, spread));
        const __m512i high = _mm512_packs_epi32(BoxSums(box, stride, 96, spread),
                                                BoxSums(box, stride, 128, spreadLate));
        const __m512i lowAverage = _mm512_mulhi_epu16(_mm512_add_epi16(low, rounding), ninth);
        const __m512i highAverage = _mm512_mulhi_epu16(_mm512_add_epi16(high, rounding), ninth);
        // The zero-masked form: GCC 12 warns of the plain one's undefined register.
        _mm512_storeu_si512(
            out + x, _mm512_maskz_permutexvar_epi32(0xFFFF, order,
                                                    _mm512_packus_epi16(lowAverage, highAverage)));
    }
    if (x < outWidth)
        BoxRowDown3_C(in + 3 * x, stride, out + x, outWidth - x);
}

}  // namespace velmora::kest::camera
#endif
