// AVX2 column filter for taps that repeat, two periods (24 output pixels) a step; byte for
// byte the reference, by the SSSE3 period's shuffles and weights. Each 128-bit lane holds one
// half group of two output pixels from its own 16-byte load; a register pairs the halves of
// pixels 0-1 and 4-5 of eight, another those of 2-3 and 6-7, so that the lanes' pack gives
// the eight in order. Taps without a period, the pixels before it and those after the last
// whole step are left to the SSSE3 row.
//
// This file is compiled for AVX2 alone. It must odr-use no inline function or template from a
// header: the linker could keep this file's copy for the whole program.
#include "producer/argb_column_filter.h"

#if KEST_ARGB_COLUMN_FILTER_AVX2
#include <immintrin.h>

namespace velmora::kest::camera {
namespace {

// Output pixels a step: two periods, three registers of eight.
constexpr int kStepColumns = 2 * kPeriodicColumns;
constexpr int kHalves = kStepColumns / 2;

// Two half groups, one a lane, each from its own load.
struct LanePair {
    std::ptrdiff_t load[2];
    __m256i pairing;
    __m256i weights;

    __m256i Filter(const std::uint8_t* pixels, __m256i rounding) const {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + load[0]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + load[1]));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        // (s + 64) >> 7 by a rounding multiply, as the SSSE3 period rounds.
        return _mm256_mulhrs_epi16(
            _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, pairing), weights), rounding);
    }
};

// Output pixels [plan.from, plan.to) a step at a time, while every load lies within the row;
// returns where it stopped. The plan is copied into registers first: the stores into `out`
// could alias it.
int FilterPeriodSteps(const ColumnSource& source, const ArgbColumnTaps& taps, std::uint8_t* out,
                      int outWidth, const PeriodicColumns& plan) {
    static_assert(kPeriodicGroups == 3 && kHalves == 12);
    const std::ptrdiff_t size = source.pixelBytes;
    // Half k of a step: period k / 6, and half k % 6 of that period's groups.
    std::ptrdiff_t loads[kHalves];
    std::ptrdiff_t farthest = 0;
    for (int k = 0; k < kHalves; ++k) {
        const int half = k % 6;
        loads[k] = (plan.load[half / 2][half % 2] + k / 6 * plan.step) * size;
        farthest = loads[k] > farthest ? loads[k] : farthest;
    }
    // Eight output pixels j: halves 4j and 4j + 2 in the lanes of one register, 4j + 1 and
    // 4j + 3 in those of the other.
    LanePair pairs[3][2];
    for (int j = 0; j < 3; ++j) {
        for (int odd = 0; odd < 2; ++odd) {
            LanePair& pair = pairs[j][odd];
            const int k[2] = {4 * j + odd, 4 * j + odd + 2};
            __m128i pairing[2], weights[2];
            for (int lane = 0; lane < 2; ++lane) {
                const int half = k[lane] % 6;
                pair.load[lane] = loads[k[lane]];
                pairing[lane] = _mm_load_si128(
                    reinterpret_cast<const __m128i*>(plan.pairing[half / 2][half % 2]));
                weights[lane] = _mm_load_si128(
                    reinterpret_cast<const __m128i*>(plan.weights[half / 2][half % 2]));
            }
            pair.pairing =
                _mm256_inserti128_si256(_mm256_castsi128_si256(pairing[0]), pairing[1], 1);
            pair.weights =
                _mm256_inserti128_si256(_mm256_castsi128_si256(weights[0]), weights[1], 1);
        }
    }
    std::ptrdiff_t at = std::ptrdiff_t(taps.left[plan.from]) * size;
    const std::ptrdiff_t last = std::ptrdiff_t(source.width) * size - 16 - farthest;
    const std::ptrdiff_t advance = 2 * std::ptrdiff_t(plan.step) * size;
    const __m256i opaque = source.order[3] < 0 ? _mm256_set1_epi32(static_cast<int>(0xFF000000u))
                                               : _mm256_setzero_si256();
    const __m256i rounding = _mm256_set1_epi16(256);
    const int end = plan.to < outWidth ? plan.to : outWidth;
    int x = plan.from;
    for (; x + kStepColumns <= end && at <= last; x += kStepColumns, at += advance) {
        const std::uint8_t* pixels = source.pixels + at;
        auto* to = reinterpret_cast<__m256i*>(out + 4 * x);
        for (int j = 0; j < 3; ++j) {
            const __m256i packed = _mm256_packus_epi16(pairs[j][0].Filter(pixels, rounding),
                                                       pairs[j][1].Filter(pixels, rounding));
            _mm256_storeu_si256(to + j, _mm256_or_si256(packed, opaque));
        }
    }
    return x;
}

}  // namespace

void ArgbColumnFilter_AVX2(const ColumnSource& source, const ArgbColumnTaps& taps,
                           std::uint8_t* out, int outWidth) {
    const PeriodicColumns* plan = taps.periodic;
    if (plan == nullptr || plan->from >= outWidth) {
        ArgbColumnFilter_SSSE3(source, taps, out, outWidth);
        return;
    }
    if (plan->from > 0)
        ArgbColumnFilter_SSSE3(source, ArgbColumnTaps{taps.left, taps.weights, nullptr}, out,
                               plan->from);
    const int x = FilterPeriodSteps(source, taps, out, outWidth, *plan);
    if (x == outWidth)
        return;
    // The rest from x, a whole number of periods on: the same plan counted from there.
    PeriodicColumns rest = *plan;
    rest.from = 0;
    rest.to = plan->to - x;
    ArgbColumnFilter_SSSE3(source, ArgbColumnTaps{taps.left + x, taps.weights + 2 * x, &rest},
                           out + 4 * x, outWidth - x);
}

}  // namespace velmora::kest::camera
#endif
