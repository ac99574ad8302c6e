// AVX2 row functions, 32 pixels a step; byte for byte the reference rows. The arithmetic is
// that of the SSE2 rows (see there) on 256-bit vectors.
//
// This file alone is compiled for AVX2. It must odr-use no inline function or template from
// a header: the linker could keep this file's copy for the whole program, and processors
// without AVX2 would then run AVX2 code.
#include <immintrin.h>

#include "picture/nv12_rows.h"
#include "picture/nv12_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kStep = 32;
constexpr std::uint64_t kBytesPerPixel = 4;

struct Channels {
    __m256i blueRed;
    __m256i greenAlpha;
};

Channels SplitChannels(__m256i bgra) {
    return {_mm256_and_si256(bgra, _mm256_set1_epi16(0x00FF)), _mm256_srli_epi16(bgra, 8)};
}

// Halved luma weights, exact because all of them and the offset are even.
__m256i LumaOf8(Channels pixels) {
    const __m256i blueRedWeights = _mm256_set1_epi32((5983 << 16) | 2032);
    const __m256i greenWeight = _mm256_set1_epi32(20127);
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(pixels.blueRed, blueRedWeights),
                                   _mm256_madd_epi16(pixels.greenAlpha, greenWeight));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(540672)), 15);
}

// Four 2x2 blocks; lanes Cb0, Cr0, ... Cb3, Cr3 in chroma-row order.
__m256i ChromaOf8(Channels upper, Channels lower) {
    __m256i blueRed = _mm256_add_epi16(upper.blueRed, lower.blueRed);
    __m256i greenAlpha = _mm256_add_epi16(upper.greenAlpha, lower.greenAlpha);
    blueRed = _mm256_add_epi16(blueRed, _mm256_shuffle_epi32(blueRed, _MM_SHUFFLE(2, 3, 0, 1)));
    greenAlpha =
        _mm256_add_epi16(greenAlpha, _mm256_shuffle_epi32(greenAlpha, _MM_SHUFFLE(2, 3, 0, 1)));
    blueRed = _mm256_srli_epi16(blueRed, 2);
    greenAlpha = _mm256_srli_epi16(greenAlpha, 2);
    const __m256i blueRedWeights =
        _mm256_setr_epi16(28782, -6595, -2639, 28782, 28782, -6595, -2639, 28782, 28782, -6595,
                          -2639, 28782, 28782, -6595, -2639, 28782);
    const __m256i greenWeights = _mm256_setr_epi16(-22187, 0, -26146, 0, -22187, 0, -26146, 0,
                                                   -22187, 0, -26146, 0, -22187, 0, -26146, 0);
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(blueRed, blueRedWeights),
                                   _mm256_madd_epi16(greenAlpha, greenWeights));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(8421376)), 16);
}

// The packs work within 128-bit halves; one dword permutation restores the order.
void Store32(std::uint8_t* out, __m256i a, __m256i b, __m256i c, __m256i d) {
    __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

Channels Load8(const std::uint8_t* bgra, std::uint32_t octet) {
    return SplitChannels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra) + octet));
}

void LumaRows(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint8_t* in = bgra + x * kBytesPerPixel;
        Store32(luma + x, LumaOf8(Load8(in, 0)), LumaOf8(Load8(in, 1)), LumaOf8(Load8(in, 2)),
                LumaOf8(Load8(in, 3)));
    }
}

void ChromaRows(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* chroma,
                std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        __m256i parts[4];
        for (std::uint32_t octet = 0; octet < 4; ++octet) {
            parts[octet] = ChromaOf8(Load8(upper + offset, octet), Load8(lower + offset, octet));
        }
        Store32(chroma + x, parts[0], parts[1], parts[2], parts[3]);
    }
}

void RowPairs(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* upperLuma,
              std::uint8_t* lowerLuma, std::uint8_t* chroma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        __m256i upperY[4];
        __m256i lowerY[4];
        __m256i chromaParts[4];
        for (std::uint32_t octet = 0; octet < 4; ++octet) {
            const Channels top = Load8(upper + offset, octet);
            const Channels bottom = Load8(lower + offset, octet);
            upperY[octet] = LumaOf8(top);
            lowerY[octet] = LumaOf8(bottom);
            chromaParts[octet] = ChromaOf8(top, bottom);
        }
        Store32(upperLuma + x, upperY[0], upperY[1], upperY[2], upperY[3]);
        Store32(lowerLuma + x, lowerY[0], lowerY[1], lowerY[2], lowerY[3]);
        Store32(chroma + x, chromaParts[0], chromaParts[1], chromaParts[2], chromaParts[3]);
    }
}

std::uint32_t WholeSteps(std::uint32_t width) {
    return width - width % kStep;
}

}  // namespace

void BgraToLumaRow_Any_AVX2(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    LumaRows(bgra, luma, whole);
    BgraToLumaRow_C(bgra + whole * kBytesPerPixel, luma + whole, width - whole);
}

void BgraToChromaRow_Any_AVX2(const std::uint8_t* upper, const std::uint8_t* lower,
                              std::uint8_t* chroma, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    ChromaRows(upper, lower, chroma, whole);
    const std::uint64_t offset = whole * kBytesPerPixel;
    BgraToChromaRow_C(upper + offset, lower + offset, chroma + whole, width - whole);
}

void BgraToNv12RowPair_Any_AVX2(const std::uint8_t* upper, const std::uint8_t* lower,
                                std::uint8_t* upperLuma, std::uint8_t* lowerLuma,
                                std::uint8_t* chroma, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    RowPairs(upper, lower, upperLuma, lowerLuma, chroma, whole);
    const std::uint64_t offset = whole * kBytesPerPixel;
    const std::uint32_t rest = width - whole;
    BgraToLumaRow_C(upper + offset, upperLuma + whole, rest);
    BgraToLumaRow_C(lower + offset, lowerLuma + whole, rest);
    BgraToChromaRow_C(upper + offset, lower + offset, chroma + whole, rest);
}

}  // namespace velmora::kest::camera
