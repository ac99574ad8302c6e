// AVX2 two-thirds shrink, 16 shrunk pixels of both rows of a pair a step; byte for byte the
// reference.
//
// This file alone is compiled for AVX2. It must odr-use no inline function or template from
// a header: the linker could keep this file's copy for the whole program, and processors
// without AVX2 would then run AVX2 code.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/shrink_two_thirds.h"
#include "picture/shrink_two_thirds_x86.h"

namespace velmora::kest::camera {

namespace {

// Shrunk pixels a step: eight groups of three source pixels, three vectors of each row.
constexpr std::uint32_t kStep = 16;
constexpr std::uint64_t kGroupBytes = 12;
constexpr std::uint64_t kShrunkPixelBytes = 4;

struct Rows3 {
    __m256i v0;
    __m256i v1;
    __m256i v2;
};

Rows3 Load3(const std::uint8_t* row) {
    const auto* at = reinterpret_cast<const __m256i*>(row);
    return {_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1), _mm256_loadu_si256(at + 2)};
}

template <bool kStream>
void Put(std::uint8_t* out, __m256i bytes) {
    auto* at = reinterpret_cast<__m256i*>(out);
    if constexpr (kStream) {
        _mm256_stream_si256(at, bytes);
    } else {
        _mm256_storeu_si256(at, bytes);
    }
}

template <bool kStream>
void Put3(std::uint8_t* out, const Rows3& rows) {
    Put<kStream>(out, rows.v0);
    Put<kStream>(out + 32, rows.v1);
    Put<kStream>(out + 64, rows.v2);
}

__m256i Complement(__m256i v) {
    return _mm256_xor_si256(v, _mm256_set1_epi32(-1));
}

// (3 * near + far + 2) >> 2 is the rounded mean of `near` and the floored mean of both; the
// floored mean is the complement of the rounded mean of the complements. The row in the
// middle, shared by both shrunk rows, is complemented once.
void BlendPair(__m256i top, __m256i middle, __m256i bottom, __m256i* upper, __m256i* lower) {
    const __m256i notMiddle = Complement(middle);
    const __m256i upperMean = Complement(_mm256_avg_epu8(Complement(top), notMiddle));
    const __m256i lowerMean = Complement(_mm256_avg_epu8(Complement(bottom), notMiddle));
    *upper = _mm256_avg_epu8(top, upperMean);
    *lower = _mm256_avg_epu8(bottom, lowerMean);
}

// Two groups, one a 128-bit half with its three pixels first, to their four shrunk pixels as
// 16-bit channels: every channel's byte pair next to its weight pair, multiplied and added in
// one step, then rounded as the rows are, (sum + 2) >> 2: the rounding multiply by 2^13
// gives that in one step, as its ((sum * 2^13 >> 14) + 1) >> 1 is. The sums fit 10 bits.
__m256i ShrinkGroups(__m256i groups) {
    const __m256i pairs = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11, 0, 4, 1, 5, 2, 6,
                                 3, 7, 4, 8, 5, 9, 6, 10, 7, 11));
    const __m256i weights = _mm256_setr_epi8(3, 1, 3, 1, 3, 1, 3, 1, 1, 3, 1, 3, 1, 3, 1, 3, 3, 1,
                                             3, 1, 3, 1, 3, 1, 1, 3, 1, 3, 1, 3, 1, 3);
    const __m256i sums = _mm256_maddubs_epi16(pairs, weights);
    return _mm256_mulhrs_epi16(sums, _mm256_set1_epi16(1 << 13));
}

// The 24 blended pixels of a step, eight groups, to their 16 shrunk pixels. The packs work
// within halves, so each pack takes groups (g, g + 2) and (g + 1, g + 3) and leaves them in
// order; the pixels get there by 32-bit permutes, one vector holding a group or two.
// Always inlined: GCC would leave it a call, which makes its constants again and moves its
// vectors through memory at every step.
[[gnu::always_inline]] inline void ShrinkStepColumns(const Rows3& blended, std::uint8_t* shrunk) {
    const __m256i a0 =
        _mm256_permutevar8x32_epi32(blended.v0, _mm256_setr_epi32(0, 1, 2, 2, 6, 7, 7, 7));
    const __m256i b0 =
        _mm256_permutevar8x32_epi32(blended.v0, _mm256_setr_epi32(3, 4, 5, 5, 5, 5, 5, 5));
    const __m256i a1 =
        _mm256_permutevar8x32_epi32(blended.v1, _mm256_setr_epi32(4, 5, 6, 6, 1, 2, 3, 3));
    const __m256i b1 =
        _mm256_permutevar8x32_epi32(blended.v1, _mm256_setr_epi32(7, 7, 7, 7, 0, 0, 0, 0));
    const __m256i a2 =
        _mm256_permutevar8x32_epi32(blended.v2, _mm256_setr_epi32(2, 2, 2, 2, 2, 3, 4, 4));
    const __m256i b2 =
        _mm256_permutevar8x32_epi32(blended.v2, _mm256_setr_epi32(0, 0, 1, 1, 5, 6, 7, 7));
    const __m256i groups02 = _mm256_blend_epi32(a0, b1, 0x40);
    const __m256i groups13 = _mm256_blend_epi32(b0, a1, 0xF0);
    const __m256i groups46 = _mm256_blend_epi32(a1, a2, 0xF0);
    const __m256i groups57 = _mm256_blend_epi32(b2, b1, 0x01);
    auto* out = reinterpret_cast<__m256i*>(shrunk);
    _mm256_storeu_si256(out, _mm256_packus_epi16(ShrinkGroups(groups02), ShrinkGroups(groups13)));
    _mm256_storeu_si256(out + 1,
                        _mm256_packus_epi16(ShrinkGroups(groups46), ShrinkGroups(groups57)));
}

// The cache lines of a step's bytes in the three rows: each step asks for the lines at its
// start and 64 bytes on, and steps are 96 bytes apart, so that every line is asked for.
void Prefetch(const std::uint8_t* top, std::uint64_t stride) {
    for (int row = 0; row < 3; ++row, top += stride) {
        _mm_prefetch(reinterpret_cast<const char*>(top), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(top + 64), _MM_HINT_T0);
    }
}

// Each step reads its bytes of the three rows once; the copy, the blend and the columns all
// take them from the registers.
template <bool kCopy, bool kStream>
void ShrinkRows(const TwoThirdsRows& rows) {
    const std::uint64_t stride = rows.sourceStride;
    const std::uint32_t whole = rows.width / kStep * kStep;
    const std::uint64_t rowBytes = std::uint64_t{rows.width} / 2 * kGroupBytes;
    for (std::uint64_t pair = 0; pair < rows.pairs; ++pair) {
        const std::uint8_t* top = rows.source + 3 * pair * stride;
        std::uint8_t* topCopy = kCopy ? rows.copy + 3 * pair * stride : nullptr;
        std::uint8_t* upper = rows.shrunk + 2 * pair * rows.shrunkStride;
        std::uint8_t* lower = upper + rows.shrunkStride;
        // The next three rows, asked for while these are shrunk: the source comes from
        // another core's writes, and the copy's streams crowd out the hardware's own
        // prefetching.
        const std::uint8_t* next = pair + 1 < rows.pairs ? top + 3 * stride : rows.following;
        for (std::uint32_t x = 0; x < whole; x += kStep) {
            const std::uint64_t offset = std::uint64_t{x} / 2 * kGroupBytes;
            if (next != nullptr)
                Prefetch(next + offset, stride);
            const Rows3 t = Load3(top + offset);
            const Rows3 m = Load3(top + stride + offset);
            const Rows3 b = Load3(top + 2 * stride + offset);
            if constexpr (kCopy) {
                Put3<kStream>(topCopy + offset, t);
                Put3<kStream>(topCopy + stride + offset, m);
                Put3<kStream>(topCopy + 2 * stride + offset, b);
            }
            Rows3 up;
            Rows3 low;
            BlendPair(t.v0, m.v0, b.v0, &up.v0, &low.v0);
            BlendPair(t.v1, m.v1, b.v1, &up.v1, &low.v1);
            BlendPair(t.v2, m.v2, b.v2, &up.v2, &low.v2);
            ShrinkStepColumns(up, upper + std::uint64_t{x} * kShrunkPixelBytes);
            ShrinkStepColumns(low, lower + std::uint64_t{x} * kShrunkPixelBytes);
        }
        if (whole == rows.width)
            continue;
        const std::uint64_t offset = std::uint64_t{whole} / 2 * kGroupBytes;
        const std::uint8_t* from = top;
        if constexpr (kCopy) {
            // The rest is shrunk from the copy, so that both hold the same bytes.
            for (std::uint64_t row = 0; row < 3; ++row) {
                std::memcpy(topCopy + row * stride + offset, top + row * stride + offset,
                            rowBytes - offset);
            }
            from = topCopy;
        }
        ShrinkTwoThirdsRowPair_C(from + offset, from + stride + offset, from + 2 * stride + offset,
                                 upper + std::uint64_t{whole} * kShrunkPixelBytes,
                                 lower + std::uint64_t{whole} * kShrunkPixelBytes,
                                 rows.width - whole);
    }
    if constexpr (kStream) {
        // Streaming stores are weakly ordered: done before anyone is told of the copy.
        _mm_sfence();
    }
}

}  // namespace

void ShrinkTwoThirds_Any_AVX2(const TwoThirdsRows& rows) {
    if (rows.copy == nullptr) {
        ShrinkRows<false, false>(rows);
    } else if (reinterpret_cast<std::uintptr_t>(rows.copy) % 32 == 0 &&
               rows.sourceStride % 32 == 0) {
        ShrinkRows<true, true>(rows);
    } else {
        ShrinkRows<true, false>(rows);
    }
}

}  // namespace velmora::kest::camera
