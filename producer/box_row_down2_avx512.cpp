// AVX-512 halving row, sixty-four output bytes a step; byte for byte the reference. A
// multiply-add by ones sums each row's pairs in 16 bits, the two rows are added, and the
// rounded quarter is a shift; the packs' lane order is undone by a qword permutation.
//
// This file is compiled for AVX-512 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/box_row_down2.h"

#if KEST_BOX_ROW_DOWN2_AVX512
#include <immintrin.h>

namespace velmora::kest::camera {
namespace {

// Thirty-two boxes from the 64 bytes at `at` and below them: each box's sum plus 2, over 4.
__m512i Quarters(const std::uint8_t* at, std::ptrdiff_t stride) {
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i sums =
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(at), ones),
                         _mm512_maddubs_epi16(_mm512_loadu_si512(at + stride), ones));
    return _mm512_srli_epi16(_mm512_add_epi16(sums, _mm512_set1_epi16(2)), 2);
}

}  // namespace

void BoxRowDown2_AVX512(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                        int outWidth) {
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    int x = 0;
    for (; x + 64 <= outWidth; x += 64) {
        const std::uint8_t* box = in + 2 * x;
        // The zero-masked form: GCC 12 warns of the plain one's undefined register.
        _mm512_storeu_si512(
            out + x, _mm512_maskz_permutexvar_epi64(
                         0xFF, order,
                         _mm512_packus_epi16(Quarters(box, stride), Quarters(box + 64, stride))));
    }
    if (x < outWidth)
        BoxRowDown2_C(in + 2 * x, stride, out + x, outWidth - x);
}

}  // namespace velmora::kest::camera
#endif
