// SSE2 row functions, 16 pixels a step; byte for byte the reference rows. The arithmetic is
// that of the AVX2 rows on 128-bit vectors, with SSE2's means where AVX2 blends.
//
// This file is compiled for SSE2 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/nv12_rows.h"
#include "picture/nv12_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kStep = 16;
constexpr std::uint64_t kBytesPerPixel = 4;

// A pixel's 32-bit lane as 16-bit words: (B, R) and (G, kOne). kOne stands in for alpha,
// which takes no part, so that the multiply-adds bring in the offsets as kOne times a
// weight. Four of it still fit a 16-bit block sum, and the average of four is kOne again.
constexpr std::int16_t kOne = 8192;

struct Channels {
    __m128i blueRed;
    __m128i greenOne;
};

// Alpha (at most 255) loses every maximum against kOne.
Channels SplitChannels(__m128i bgra) {
    return {_mm_and_si128(bgra, _mm_set1_epi16(0x00FF)),
            _mm_max_epi16(_mm_srli_epi16(bgra, 8), _mm_set1_epi32(kOne << 16))};
}

Channels Load4(const std::uint8_t* bgra, std::uint32_t quad) {
    return SplitChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra) + quad));
}

std::int32_t WordPair(std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) |
                                     (static_cast<std::uint32_t>(low) & 0xFFFF));
}

// The luma weights and offset are all even: halved, the result (a shift of 15) is exact and
// the green weight fits a signed 16-bit multiplier. 540672 = 66 * kOne.
__m128i LumaOf4(Channels pixels) {
    const __m128i blueRedWeights = _mm_set1_epi32(WordPair(2032, 5983));
    const __m128i greenOneWeights = _mm_set1_epi32(WordPair(20127, 66));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pixels.blueRed, blueRedWeights),
                                      _mm_madd_epi16(pixels.greenOne, greenOneWeights));
    return _mm_srli_epi32(sum, 15);
}

Channels ColumnSums(Channels upper, Channels lower) {
    return {_mm_add_epi16(upper.blueRed, lower.blueRed),
            _mm_add_epi16(upper.greenOne, lower.greenOne)};
}

// Adds horizontal neighbours: lane k of the result is the block of pixels 2k and 2k + 1
// taken across a and b, in block order.
__m128i BlockSums(__m128i a, __m128i b) {
    const __m128 left = _mm_castsi128_ps(a);
    const __m128 right = _mm_castsi128_ps(b);
    const __m128 even = _mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_epi16(_mm_castps_si128(even), _mm_castps_si128(odd));
}

// Four 2x2 blocks from the column sums of 8 columns; each lane holds the words (Cb, Cr) of
// one block. For averages of bytes every Cb and Cr sum lies in 0x108000..0xF07D92, so the
// high word is the arithmetic shift by 16 and already within the reference's clamp.
// 8421376 = 1028 * kOne.
__m128i Chroma4Blocks(Channels left, Channels right) {
    const __m128i blueRed = _mm_srli_epi16(BlockSums(left.blueRed, right.blueRed), 2);
    const __m128i greenOne = _mm_srli_epi16(BlockSums(left.greenOne, right.greenOne), 2);
    const __m128i cb =
        _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32(WordPair(28782, -6595))),
                      _mm_madd_epi16(greenOne, _mm_set1_epi32(WordPair(-22187, 1028))));
    const __m128i cr =
        _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32(WordPair(-2639, 28782))),
                      _mm_madd_epi16(greenOne, _mm_set1_epi32(WordPair(-26146, 1028))));
    return _mm_or_si128(_mm_srli_epi32(cb, 16),
                        _mm_and_si128(cr, _mm_set1_epi32(static_cast<std::int32_t>(0xFFFF0000))));
}

// 16 bytes from two vectors of 16-bit values below 256.
void Store16(std::uint8_t* out, __m128i first, __m128i second) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
}

__m128i Luma8(Channels first, Channels second) {
    return _mm_packs_epi32(LumaOf4(first), LumaOf4(second));
}

void LumaRows(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint8_t* in = bgra + x * kBytesPerPixel;
        Store16(luma + x, Luma8(Load4(in, 0), Load4(in, 1)), Luma8(Load4(in, 2), Load4(in, 3)));
    }
}

__m128i Chroma8Columns(const std::uint8_t* upper, const std::uint8_t* lower,
                       std::uint32_t firstQuad) {
    return Chroma4Blocks(ColumnSums(Load4(upper, firstQuad), Load4(lower, firstQuad)),
                         ColumnSums(Load4(upper, firstQuad + 1), Load4(lower, firstQuad + 1)));
}

void ChromaRows(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* chroma,
                std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        Store16(chroma + x, Chroma8Columns(upper + offset, lower + offset, 0),
                Chroma8Columns(upper + offset, lower + offset, 2));
    }
}

// Eight columns of a row pair: its two luma rows as 16-bit values and its four chroma
// blocks.
struct RowPairPart {
    __m128i upperLuma;
    __m128i lowerLuma;
    __m128i chroma;
};

RowPairPart PartOf(Channels top0, Channels top1, Channels bottom0, Channels bottom1) {
    return {Luma8(top0, top1), Luma8(bottom0, bottom1),
            Chroma4Blocks(ColumnSums(top0, bottom0), ColumnSums(top1, bottom1))};
}

RowPairPart EightColumns(const std::uint8_t* upper, const std::uint8_t* lower,
                         std::uint32_t firstQuad) {
    return PartOf(Load4(upper, firstQuad), Load4(upper, firstQuad + 1), Load4(lower, firstQuad),
                  Load4(lower, firstQuad + 1));
}

void RowPairs(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* upperLuma,
              std::uint8_t* lowerLuma, std::uint8_t* chroma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        const RowPairPart left = EightColumns(upper + offset, lower + offset, 0);
        const RowPairPart right = EightColumns(upper + offset, lower + offset, 2);
        Store16(upperLuma + x, left.upperLuma, right.upperLuma);
        Store16(lowerLuma + x, left.lowerLuma, right.lowerLuma);
        Store16(chroma + x, left.chroma, right.chroma);
    }
}

std::uint32_t WholeSteps(std::uint32_t width) {
    return width - width % kStep;
}

// The three rows one row pair becomes.
struct RowPairTargets {
    std::uint8_t* upperLuma;
    std::uint8_t* lowerLuma;
    std::uint8_t* chroma;
};

RowPairTargets TargetsOf(std::uint8_t* picture, const Nv12Pass& pass, std::uint64_t row) {
    std::uint8_t* luma = picture + row * pass.destinationStride;
    return {luma, luma + pass.destinationStride,
            picture + pass.chromaOffset + row / 2 * pass.destinationStride};
}

template <bool kStream>
void PutCopy(std::uint8_t* out, __m128i bytes) {
    if constexpr (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), bytes);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    }
}

template <bool kSecond, bool kStream>
void PutPicture(RowPairTargets first, RowPairTargets second, std::uint32_t x, RowPairPart left,
                RowPairPart right) {
    const __m128i upperLuma = _mm_packus_epi16(left.upperLuma, right.upperLuma);
    const __m128i lowerLuma = _mm_packus_epi16(left.lowerLuma, right.lowerLuma);
    const __m128i chroma = _mm_packus_epi16(left.chroma, right.chroma);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first.upperLuma + x), upperLuma);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first.lowerLuma + x), lowerLuma);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first.chroma + x), chroma);
    if constexpr (kSecond) {
        PutCopy<kStream>(second.upperLuma + x, upperLuma);
        PutCopy<kStream>(second.lowerLuma + x, lowerLuma);
        PutCopy<kStream>(second.chroma + x, chroma);
    }
}

// The columns past the last whole step, by the reference rows, from the copy when there is
// one so that the picture is still the copy's conversion.
template <bool kCopy, bool kSecond>
void PassTail(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* upperCopy,
              std::uint8_t* lowerCopy, RowPairTargets first, RowPairTargets second,
              std::uint32_t whole, std::uint32_t rest) {
    const std::uint64_t offset = whole * kBytesPerPixel;
    const std::uint64_t bytes = rest * kBytesPerPixel;
    if constexpr (kCopy) {
        std::memcpy(upperCopy + offset, upper + offset, bytes);
        std::memcpy(lowerCopy + offset, lower + offset, bytes);
        upper = upperCopy;
        lower = lowerCopy;
    }
    BgraToLumaRow_C(upper + offset, first.upperLuma + whole, rest);
    BgraToLumaRow_C(lower + offset, first.lowerLuma + whole, rest);
    BgraToChromaRow_C(upper + offset, lower + offset, first.chroma + whole, rest);
    if constexpr (kSecond) {
        std::memcpy(second.upperLuma + whole, first.upperLuma + whole, rest);
        std::memcpy(second.lowerLuma + whole, first.lowerLuma + whole, rest);
        std::memcpy(second.chroma + whole, first.chroma + whole, rest);
    }
}

// Half a step, both rows: loaded once, copied from the registers, converted. Taken a half
// at a time, the step's values stay in registers.
// Always inlined: GCC would leave it a call, which makes its constants again and moves its
// vectors through memory at every step.
template <bool kCopy, bool kStream>
[[gnu::always_inline]] inline RowPairPart HalfStep(const std::uint8_t* upper,
                                                   const std::uint8_t* lower,
                                                   std::uint8_t* upperCopy, std::uint8_t* lowerCopy,
                                                   std::uint64_t offset) {
    const auto* top = reinterpret_cast<const __m128i*>(upper + offset);
    const auto* bottom = reinterpret_cast<const __m128i*>(lower + offset);
    const __m128i t0 = _mm_loadu_si128(top);
    const __m128i t1 = _mm_loadu_si128(top + 1);
    const __m128i b0 = _mm_loadu_si128(bottom);
    const __m128i b1 = _mm_loadu_si128(bottom + 1);
    if constexpr (kCopy) {
        PutCopy<kStream>(upperCopy + offset, t0);
        PutCopy<kStream>(upperCopy + offset + 16, t1);
        PutCopy<kStream>(lowerCopy + offset, b0);
        PutCopy<kStream>(lowerCopy + offset + 16, b1);
    }
    return PartOf(SplitChannels(t0), SplitChannels(t1), SplitChannels(b0), SplitChannels(b1));
}

// Each step reads its pixels of both rows once; the copy and the conversion both take them
// from the registers.
template <bool kCopy, bool kStream, bool kSecond>
void PassRows(const Nv12Pass& pass) {
    const std::uint32_t whole = WholeSteps(pass.width);
    for (std::uint64_t row = 0; row < pass.height; row += 2) {
        const std::uint8_t* upper = pass.source + row * pass.sourceStride;
        const std::uint8_t* lower = upper + pass.sourceStride;
        std::uint8_t* upperCopy = kCopy ? pass.sourceCopy + row * pass.sourceStride : nullptr;
        std::uint8_t* lowerCopy = kCopy ? upperCopy + pass.sourceStride : nullptr;
        const RowPairTargets first = TargetsOf(pass.destination, pass, row);
        const RowPairTargets second =
            kSecond ? TargetsOf(pass.second, pass, row) : RowPairTargets{};
        for (std::uint32_t x = 0; x < whole; x += kStep) {
            const std::uint64_t offset = x * kBytesPerPixel;
            const RowPairPart left =
                HalfStep<kCopy, kStream>(upper, lower, upperCopy, lowerCopy, offset);
            const RowPairPart right =
                HalfStep<kCopy, kStream>(upper, lower, upperCopy, lowerCopy, offset + 32);
            PutPicture<kSecond, kStream>(first, second, x, left, right);
        }
        if (whole != pass.width) {
            PassTail<kCopy, kSecond>(upper, lower, upperCopy, lowerCopy, first, second, whole,
                                     pass.width - whole);
        }
    }
    if constexpr (kStream) {
        // Streaming stores are weakly ordered: done before anyone is told of the copy.
        _mm_sfence();
    }
}

// Streaming stores need whole aligned vectors: where the copy or the second picture is not
// aligned row by row, both take ordinary stores.
bool CanStream(const Nv12Pass& pass) {
    const auto aligned = [](const std::uint8_t* start, std::uint64_t stride) {
        return start == nullptr ||
               (reinterpret_cast<std::uintptr_t>(start) % 16 == 0 && stride % 16 == 0);
    };
    return aligned(pass.sourceCopy, pass.sourceStride) &&
           aligned(pass.second, pass.destinationStride);
}

template <bool kSecond>
void PassWithSecond(const Nv12Pass& pass) {
    const bool copy = pass.sourceCopy != nullptr;
    if (CanStream(pass)) {
        copy ? PassRows<true, true, kSecond>(pass) : PassRows<false, true, kSecond>(pass);
    } else {
        copy ? PassRows<true, false, kSecond>(pass) : PassRows<false, false, kSecond>(pass);
    }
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

void BgraToNv12Pass_SSE2(const Nv12Pass& pass) {
    if (pass.second != nullptr) {
        PassWithSecond<true>(pass);
    } else {
        PassWithSecond<false>(pass);
    }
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
