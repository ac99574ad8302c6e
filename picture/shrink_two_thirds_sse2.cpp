// SSE2 two-thirds shrink, 8 shrunk pixels of both rows of a pair a step; byte for byte the
// reference. The row blend is that of the AVX2 rows on 128-bit vectors; without SSSE3's byte
// shuffle, the columns gather each group's first, middle and last pixels into vectors of
// their own and blend them as the rows are.
//
// This file is compiled for SSE2 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/shrink_two_thirds.h"
#include "picture/shrink_two_thirds_x86.h"

namespace velmora::kest::camera {

namespace {

// Shrunk pixels a step: four groups of three source pixels, three vectors of each row.
constexpr std::uint32_t kStep = 8;
constexpr std::uint64_t kGroupBytes = 12;
constexpr std::uint64_t kShrunkPixelBytes = 4;

struct Rows3 {
    __m128i v0;
    __m128i v1;
    __m128i v2;
};

Rows3 Load3(const std::uint8_t* row) {
    const auto* at = reinterpret_cast<const __m128i*>(row);
    return {_mm_loadu_si128(at), _mm_loadu_si128(at + 1), _mm_loadu_si128(at + 2)};
}

template <bool kStream>
void Put(std::uint8_t* out, __m128i bytes) {
    auto* at = reinterpret_cast<__m128i*>(out);
    if constexpr (kStream) {
        _mm_stream_si128(at, bytes);
    } else {
        _mm_storeu_si128(at, bytes);
    }
}

template <bool kStream>
void Put3(std::uint8_t* out, const Rows3& rows) {
    Put<kStream>(out, rows.v0);
    Put<kStream>(out + 16, rows.v1);
    Put<kStream>(out + 32, rows.v2);
}

__m128i Complement(__m128i v) {
    return _mm_xor_si128(v, _mm_set1_epi32(-1));
}

// (3 * near + far + 2) >> 2 is the rounded mean of `near` and the floored mean of both; the
// floored mean is the complement of the rounded mean of the complements.
void BlendPair(__m128i top, __m128i middle, __m128i bottom, __m128i* upper, __m128i* lower) {
    const __m128i notMiddle = Complement(middle);
    const __m128i upperMean = Complement(_mm_avg_epu8(Complement(top), notMiddle));
    const __m128i lowerMean = Complement(_mm_avg_epu8(Complement(bottom), notMiddle));
    *upper = _mm_avg_epu8(top, upperMean);
    *lower = _mm_avg_epu8(bottom, lowerMean);
}

// Pixels a[w], a[x], b[y], b[z], the 32-bit lanes picked by _MM_SHUFFLE(z, y, x, w).
template <int kPick>
__m128i Pick(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), kPick));
}

// The 12 blended pixels of a step, four groups, to their 8 shrunk pixels: across, each
// group's first and last pixels are blended with its middle one as the rows are.
// Always inlined: GCC would leave it a call, which makes its constants again and moves its
// vectors through memory at every step.
[[gnu::always_inline]] inline void ShrinkStepColumns(const Rows3& blended, std::uint8_t* shrunk) {
    const __m128i w0 = blended.v0;
    const __m128i w1 = blended.v1;
    const __m128i w2 = blended.v2;
    // Pixels 0, 3, 6, 9; 1, 4, 7, 10; 2, 5, 8, 11.
    const __m128i firsts = Pick<_MM_SHUFFLE(2, 0, 3, 0)>(w0, Pick<_MM_SHUFFLE(1, 1, 2, 2)>(w1, w2));
    const __m128i middles = Pick<_MM_SHUFFLE(2, 0, 2, 0)>(Pick<_MM_SHUFFLE(0, 0, 1, 1)>(w0, w1),
                                                          Pick<_MM_SHUFFLE(2, 2, 3, 3)>(w1, w2));
    const __m128i lasts = Pick<_MM_SHUFFLE(3, 0, 2, 0)>(Pick<_MM_SHUFFLE(1, 1, 2, 2)>(w0, w1), w2);
    // Each group's first shrunk pixels, then its second ones.
    __m128i left;
    __m128i right;
    BlendPair(firsts, middles, lasts, &left, &right);
    auto* out = reinterpret_cast<__m128i*>(shrunk);
    _mm_storeu_si128(out, _mm_unpacklo_epi32(left, right));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(left, right));
}

// The cache line of a step's bytes in the three rows: steps are 48 bytes apart, so that
// every line is asked for.
void Prefetch(const std::uint8_t* top, std::uint64_t stride) {
    for (int row = 0; row < 3; ++row, top += stride)
        _mm_prefetch(reinterpret_cast<const char*>(top), _MM_HINT_T0);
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

void ShrinkTwoThirds_Any_SSE2(const TwoThirdsRows& rows) {
    if (rows.copy == nullptr) {
        ShrinkRows<false, false>(rows);
    } else if (reinterpret_cast<std::uintptr_t>(rows.copy) % 16 == 0 &&
               rows.sourceStride % 16 == 0) {
        ShrinkRows<true, true>(rows);
    } else {
        ShrinkRows<true, false>(rows);
    }
}

}  // namespace velmora::kest::camera
