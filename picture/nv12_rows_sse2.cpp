// SSE2 row functions, 16 pixels a step; byte for byte the reference rows.
//
// This file is compiled for SSE2 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include <emmintrin.h>

#include "picture/nv12_rows.h"
#include "picture/nv12_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kStep = 16;
constexpr std::uint64_t kBytesPerPixel = 4;

// A BGRA pixel seen as two 16-bit words is (B | G << 8, R | A << 8): masking the low bytes
// gives the words (B, R), shifting right by 8 gives (G, A), and one multiply-add of each
// against word weights sums a pixel's terms into its own 32-bit lane.
struct Channels {
    __m128i blueRed;
    __m128i greenAlpha;
};

Channels SplitChannels(__m128i bgra) {
    return {_mm_and_si128(bgra, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(bgra, 8)};
}

// The luma weights and offset are all even, so halving them keeps the result exact and
// brings the green weight (40254) within a signed 16-bit multiplier.
__m128i LumaOf4(Channels pixels) {
    const __m128i blueRedWeights = _mm_set1_epi32((5983 << 16) | 2032);
    const __m128i greenWeight = _mm_set1_epi32(20127);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(pixels.blueRed, blueRedWeights),
                                _mm_madd_epi16(pixels.greenAlpha, greenWeight));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(540672)), 15);
}

// Two 2x2 blocks from four columns of a row pair: the lanes come out as Cb0, Cr0, Cb1, Cr1,
// already in the order of the chroma row. Alpha meets a weight of 0.
__m128i ChromaOf4(Channels upper, Channels lower) {
    __m128i blueRed = _mm_add_epi16(upper.blueRed, lower.blueRed);
    __m128i greenAlpha = _mm_add_epi16(upper.greenAlpha, lower.greenAlpha);
    // Each pixel's lane gains its horizontal neighbour's, so both lanes of a block hold
    // the block's sums: even lanes are weighted for Cb, odd lanes for Cr.
    blueRed = _mm_add_epi16(blueRed, _mm_shuffle_epi32(blueRed, _MM_SHUFFLE(2, 3, 0, 1)));
    greenAlpha = _mm_add_epi16(greenAlpha, _mm_shuffle_epi32(greenAlpha, _MM_SHUFFLE(2, 3, 0, 1)));
    blueRed = _mm_srli_epi16(blueRed, 2);
    greenAlpha = _mm_srli_epi16(greenAlpha, 2);
    const __m128i blueRedWeights =
        _mm_setr_epi16(28782, -6595, -2639, 28782, 28782, -6595, -2639, 28782);
    const __m128i greenWeights = _mm_setr_epi16(-22187, 0, -26146, 0, -22187, 0, -26146, 0);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(blueRed, blueRedWeights),
                                _mm_madd_epi16(greenAlpha, greenWeights));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8421376)), 16);
}

// Signed saturation to 16 bits, then unsigned to 8, is the reference's clamp to 0..255.
void Store16(std::uint8_t* out, __m128i a, __m128i b, __m128i c, __m128i d) {
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

Channels Load4(const std::uint8_t* bgra, std::uint32_t quad) {
    return SplitChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra) + quad));
}

void LumaRows(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint8_t* in = bgra + x * kBytesPerPixel;
        Store16(luma + x, LumaOf4(Load4(in, 0)), LumaOf4(Load4(in, 1)), LumaOf4(Load4(in, 2)),
                LumaOf4(Load4(in, 3)));
    }
}

void ChromaRows(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* chroma,
                std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        __m128i parts[4];
        for (std::uint32_t quad = 0; quad < 4; ++quad) {
            parts[quad] = ChromaOf4(Load4(upper + offset, quad), Load4(lower + offset, quad));
        }
        Store16(chroma + x, parts[0], parts[1], parts[2], parts[3]);
    }
}

void RowPairs(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* upperLuma,
              std::uint8_t* lowerLuma, std::uint8_t* chroma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        __m128i upperY[4];
        __m128i lowerY[4];
        __m128i chromaParts[4];
        for (std::uint32_t quad = 0; quad < 4; ++quad) {
            const Channels top = Load4(upper + offset, quad);
            const Channels bottom = Load4(lower + offset, quad);
            upperY[quad] = LumaOf4(top);
            lowerY[quad] = LumaOf4(bottom);
            chromaParts[quad] = ChromaOf4(top, bottom);
        }
        Store16(upperLuma + x, upperY[0], upperY[1], upperY[2], upperY[3]);
        Store16(lowerLuma + x, lowerY[0], lowerY[1], lowerY[2], lowerY[3]);
        Store16(chroma + x, chromaParts[0], chromaParts[1], chromaParts[2], chromaParts[3]);
    }
}

std::uint32_t WholeSteps(std::uint32_t width) {
    return width - width % kStep;
}

}  // namespace

void BgraToLumaRow_Any_SSE2(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    LumaRows(bgra, luma, whole);
    BgraToLumaRow_C(bgra + whole * kBytesPerPixel, luma + whole, width - whole);
}

void BgraToChromaRow_Any_SSE2(const std::uint8_t* upper, const std::uint8_t* lower,
                              std::uint8_t* chroma, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    ChromaRows(upper, lower, chroma, whole);
    const std::uint64_t offset = whole * kBytesPerPixel;
    BgraToChromaRow_C(upper + offset, lower + offset, chroma + whole, width - whole);
}

void BgraToNv12RowPair_Any_SSE2(const std::uint8_t* upper, const std::uint8_t* lower,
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
