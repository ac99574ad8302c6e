// SSSE3 column filter, four output pixels a step; byte for byte the reference. Each output
// pixel's two source pixels are loaded as 8 bytes and their bytes paired in BGRA order by one
// shuffle, so that one multiply-add weighs them. The multiply-add takes the weights (up to
// 128) unsigned and the pixels signed: the pixels are shifted down by 128 and the weights'
// 128 * 128 added back with the rounding. Pixels whose 8 bytes would reach past the row are
// left to the reference. Where the taps repeat (a plan of them is given), each group of four
// output pixels instead takes its source pixels from one 16-byte load, its shuffles and
// weights the period's own, held in the plan.
//
// This file is compiled for SSSE3 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include "producer/argb_column_filter.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <tmmintrin.h>

#include <cstring>

namespace velmora::kest::camera {
namespace {

// The shuffle that pairs two output pixels' source bytes: loads of 8 bytes at 0 and at 8.
__m128i PairingOf(const ColumnSource& source) {
    alignas(16) std::uint8_t pairing[16];
    for (int pixel = 0; pixel < 2; ++pixel) {
        for (int byte = 0; byte < 4; ++byte) {
            const int from = source.order[byte];
            std::uint8_t* to = pairing + 8 * pixel + 2 * byte;
            // A shuffle index with its top bit set gives zero, the opaque alpha's placeholder.
            to[0] = from < 0 ? 0x80 : static_cast<std::uint8_t>(8 * pixel + from);
            to[1] =
                from < 0 ? 0x80 : static_cast<std::uint8_t>(8 * pixel + from + source.pixelBytes);
        }
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(pairing));
}

__m128i TwoPixels(const ColumnSource& source, const ArgbColumnTaps& taps, int x, __m128i pairing) {
    const std::ptrdiff_t size = source.pixelBytes;
    const __m128i first = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(source.pixels + std::ptrdiff_t(taps.left[x]) * size));
    const __m128i second = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(source.pixels + std::ptrdiff_t(taps.left[x + 1]) * size));
    const __m128i pixels = _mm_shuffle_epi8(_mm_unpacklo_epi64(first, second), pairing);
    return _mm_xor_si128(pixels, _mm_set1_epi8(static_cast<char>(0x80)));
}

__m128i TwoWeights(const ArgbColumnTaps& taps, int x) {
    std::int32_t four;
    std::memcpy(&four, taps.weights + 2 * x, sizeof four);
    // Each pixel's weight pair for its four bytes.
    const __m128i spread = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
    return _mm_shuffle_epi8(_mm_cvtsi32_si128(four), spread);
}

__m128i OpaqueOf(const ColumnSource& source) {
    return source.order[3] < 0 ? _mm_set1_epi32(static_cast<int>(0xFF000000u))
                               : _mm_setzero_si128();
}

// The taps from output pixel x on, without a period, whose output pixels it counts from its own
// start.
ArgbColumnTaps Offset(const ArgbColumnTaps& taps, int x) {
    return ArgbColumnTaps{taps.left + x, taps.weights + 2 * x, nullptr};
}

// Any taps, from their own table.
void FilterAnyTaps(const ColumnSource& source, const ArgbColumnTaps& taps, std::uint8_t* out,
                   int outWidth) {
    // The last left pixel whose 8 bytes lie within the row.
    const int rowBytes = source.width * source.pixelBytes;
    const int lastLoad = rowBytes < 8 ? -1 : (rowBytes - 8) / source.pixelBytes;
    int simd = outWidth;
    while (simd > 0 && taps.left[simd - 1] > lastLoad)
        --simd;
    const __m128i pairing = PairingOf(source);
    const __m128i bias = _mm_set1_epi16(128 * 128 + 64);
    const __m128i opaque = OpaqueOf(source);
    int x = 0;
    for (; x + 4 <= simd; x += 4) {
        const __m128i low = _mm_add_epi16(
            _mm_maddubs_epi16(TwoWeights(taps, x), TwoPixels(source, taps, x, pairing)), bias);
        const __m128i high = _mm_add_epi16(
            _mm_maddubs_epi16(TwoWeights(taps, x + 2), TwoPixels(source, taps, x + 2, pairing)),
            bias);
        const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(low, 7), _mm_srli_epi16(high, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_or_si128(packed, opaque));
    }
    if (x < outWidth)
        ArgbColumnFilter_C(source, Offset(taps, x), out + 4 * x, outWidth - x);
}

// One 4-pixel group of a period, its pixels paired into two halves: the pixels unsigned,
// the weights (below 128) signed, so that nothing is shifted or added back.
struct PeriodicGroup {
    std::ptrdiff_t load;
    __m128i pairing[2];
    __m128i weights[2];

    __m128i Filter(const std::uint8_t* pixels, __m128i opaque) const {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + load));
        const __m128i round = _mm_set1_epi16(64);
        const __m128i low = _mm_add_epi16(
            _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, pairing[0]), weights[0]), round);
        const __m128i high = _mm_add_epi16(
            _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, pairing[1]), weights[1]), round);
        return _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(low, 7), _mm_srli_epi16(high, 7)),
                            opaque);
    }
};

// Output pixels [plan.from, plan.to) a period at a time, while every load lies within the
// row; returns where it stopped. The plan is copied into locals first: the stores into `out`
// could alias it, and it would be read again for every group.
int FilterPeriods(const ColumnSource& source, const ArgbColumnTaps& taps, std::uint8_t* out,
                  int outWidth, const PeriodicColumns& plan) {
    static_assert(kPeriodicGroups == 3);
    const std::ptrdiff_t size = source.pixelBytes;
    PeriodicGroup groups[kPeriodicGroups];
    std::ptrdiff_t farthest = 0;
    for (int group = 0; group < kPeriodicGroups; ++group) {
        groups[group].load = plan.load[group] * size;
        for (int half = 0; half < 2; ++half) {
            groups[group].pairing[half] =
                _mm_load_si128(reinterpret_cast<const __m128i*>(plan.pairing[group][half]));
            groups[group].weights[half] =
                _mm_load_si128(reinterpret_cast<const __m128i*>(plan.weights[group][half]));
        }
        farthest = groups[group].load > farthest ? groups[group].load : farthest;
    }
    // Byte offsets in the row: the period's first left pixel, and the farthest it may be for
    // every load to lie within the row.
    std::ptrdiff_t at = std::ptrdiff_t(taps.left[plan.from]) * size;
    const std::ptrdiff_t last = std::ptrdiff_t(source.width) * size - 16 - farthest;
    const std::ptrdiff_t advance = std::ptrdiff_t(plan.step) * size;
    const __m128i opaque = OpaqueOf(source);
    const int end = plan.to < outWidth ? plan.to : outWidth;
    int x = plan.from;
    for (; x + kPeriodicColumns <= end && at <= last; x += kPeriodicColumns, at += advance) {
        const std::uint8_t* pixels = source.pixels + at;
        auto* to = reinterpret_cast<__m128i*>(out + 4 * x);
        _mm_storeu_si128(to, groups[0].Filter(pixels, opaque));
        _mm_storeu_si128(to + 1, groups[1].Filter(pixels, opaque));
        _mm_storeu_si128(to + 2, groups[2].Filter(pixels, opaque));
    }
    return x;
}

}  // namespace

void ArgbColumnFilter_SSSE3(const ColumnSource& source, const ArgbColumnTaps& taps,
                            std::uint8_t* out, int outWidth) {
    int x = 0;
    if (taps.periodic != nullptr && taps.periodic->from < outWidth) {
        FilterAnyTaps(source, taps, out, taps.periodic->from);
        x = FilterPeriods(source, taps, out, outWidth, *taps.periodic);
    }
    if (x < outWidth)
        FilterAnyTaps(source, Offset(taps, x), out + 4 * x, outWidth - x);
}

}  // namespace velmora::kest::camera
#endif
