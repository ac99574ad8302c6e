// AVX2 column filter, eight output pixels a step; byte for byte the reference. The SSSE3
// row's pairing and signed multiply-add on 256-bit vectors: each 128-bit lane holds two
// output pixels' source pairs, and the packed lanes are put back in pixel order.
//
// This file is compiled for AVX2 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/argb_column_filter.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

#include <cstring>

namespace velmora::kest::camera {
namespace {

__m256i PairingOf(const ColumnSource& source) {
    alignas(32) std::uint8_t pairing[32];
    for (int pixel = 0; pixel < 4; ++pixel) {
        for (int byte = 0; byte < 4; ++byte) {
            const int from = source.order[byte];
            // Shuffles stay within a 128-bit lane: its two pixels are at 0 and 8.
            const int at = 8 * (pixel % 2);
            std::uint8_t* to = pairing + 8 * pixel + 2 * byte;
            to[0] = from < 0 ? 0x80 : static_cast<std::uint8_t>(at + from);
            to[1] = from < 0 ? 0x80 : static_cast<std::uint8_t>(at + from + source.pixelBytes);
        }
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(pairing));
}

__m128i TwoSourcePairs(const ColumnSource& source, const ArgbColumnTaps& taps, int x) {
    const std::ptrdiff_t size = source.pixelBytes;
    const __m128i first = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(source.pixels + std::ptrdiff_t(taps.left[x]) * size));
    const __m128i second = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(source.pixels + std::ptrdiff_t(taps.left[x + 1]) * size));
    return _mm_unpacklo_epi64(first, second);
}

// Output pixels x to x + 3, weighed, as 16-bit bytes less the rounding shift.
__m256i FourPixels(const ColumnSource& source, const ArgbColumnTaps& taps, int x, __m256i pairing) {
    const __m256i pairs =
        _mm256_set_m128i(TwoSourcePairs(source, taps, x + 2), TwoSourcePairs(source, taps, x));
    const __m256i pixels = _mm256_xor_si256(_mm256_shuffle_epi8(pairs, pairing),
                                            _mm256_set1_epi8(static_cast<char>(0x80)));
    std::int64_t eight;
    std::memcpy(&eight, taps.weights + 2 * x, sizeof eight);
    // Each pixel's weight pair for its four bytes: pixels x, x + 1 in the low lane.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4,
                                            5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    const __m256i weights = _mm256_shuffle_epi8(_mm256_set1_epi64x(eight), spread);
    const __m256i bias = _mm256_set1_epi16(128 * 128 + 64);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(weights, pixels), bias), 7);
}

}  // namespace

void ArgbColumnFilter_AVX2(const ColumnSource& source, const ArgbColumnTaps& taps,
                           std::uint8_t* out, int outWidth) {
    // The last left pixel whose 8 bytes lie within the row.
    const int rowBytes = source.width * source.pixelBytes;
    const int lastLoad = rowBytes < 8 ? -1 : (rowBytes - 8) / source.pixelBytes;
    int simd = outWidth;
    while (simd > 0 && taps.left[simd - 1] > lastLoad)
        --simd;
    const __m256i pairing = PairingOf(source);
    const __m256i opaque = source.order[3] < 0 ? _mm256_set1_epi32(static_cast<int>(0xFF000000u))
                                               : _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= simd; x += 8) {
        // Lanes of pixels 0 1 4 5 | 2 3 6 7 once packed.
        const __m256i packed = _mm256_packus_epi16(FourPixels(source, taps, x, pairing),
                                                   FourPixels(source, taps, x + 4, pairing));
        const __m256i ordered = _mm256_permute4x64_epi64(packed, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_or_si256(ordered, opaque));
    }
    if (x < outWidth) {
        const ArgbColumnTaps rest{taps.left + x, taps.weights + 2 * x};
        ArgbColumnFilter_C(source, rest, out + 4 * x, outWidth - x);
    }
}

}  // namespace velmora::kest::camera
#endif
