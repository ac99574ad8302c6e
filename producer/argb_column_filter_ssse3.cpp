// SSSE3 column filter, four output pixels a step; byte for byte the reference. Each pixel's
// two source pixels are loaded together and their bytes paired, so that one multiply-add
// weighs them. The multiply-add takes its weights (up to 128) unsigned, the pixels signed:
// the pixels are shifted down by 128 and the weights' 128 * 128 added back with the rounding.
//
// This file is compiled for SSSE3 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/argb_column_filter.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <tmmintrin.h>

#include <cstring>

namespace velmora::kest::camera {
namespace {

__m128i TwoPixels(const std::uint8_t* source, const ArgbColumnTaps& taps, int x) {
    const __m128i first = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(source + std::ptrdiff_t(taps.left[x]) * 4));
    const __m128i second = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(source + std::ptrdiff_t(taps.left[x + 1]) * 4));
    // a0 b0 a1 b1 a2 b2 a3 b3 of each pixel's left (a) and right (b) source pixel.
    const __m128i pair = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i pixels = _mm_shuffle_epi8(_mm_unpacklo_epi64(first, second), pair);
    return _mm_xor_si128(pixels, _mm_set1_epi8(static_cast<char>(0x80)));
}

__m128i TwoWeights(const ArgbColumnTaps& taps, int x) {
    std::int32_t four;
    std::memcpy(&four, taps.weights + 2 * x, sizeof four);
    // Each pixel's weight pair for its four bytes.
    const __m128i spread = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
    return _mm_shuffle_epi8(_mm_cvtsi32_si128(four), spread);
}

}  // namespace

void ArgbColumnFilter_SSSE3(const std::uint8_t* source, const ArgbColumnTaps& taps,
                            std::uint8_t* out, int outWidth) {
    const __m128i bias = _mm_set1_epi16(128 * 128 + 64);
    int x = 0;
    for (; x + 4 <= outWidth; x += 4) {
        const __m128i low =
            _mm_add_epi16(_mm_maddubs_epi16(TwoWeights(taps, x), TwoPixels(source, taps, x)), bias);
        const __m128i high = _mm_add_epi16(
            _mm_maddubs_epi16(TwoWeights(taps, x + 2), TwoPixels(source, taps, x + 2)), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_packus_epi16(_mm_srli_epi16(low, 7), _mm_srli_epi16(high, 7)));
    }
    if (x < outWidth) {
        const ArgbColumnTaps rest{taps.left + x, taps.weights + 2 * x};
        ArgbColumnFilter_C(source, rest, out + 4 * x, outWidth - x);
    }
}

}  // namespace velmora::kest::camera
#endif
