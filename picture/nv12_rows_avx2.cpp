// AVX2 row functions, 32 pixels a step; byte for byte the reference rows.
//
// This file alone is compiled for AVX2. It must odr-use no inline function or template from
// a header: the linker could keep this file's copy for the whole program, and processors
// without AVX2 would then run AVX2 code.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/nv12_rows.h"
#include "picture/nv12_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kStep = 32;
constexpr std::uint64_t kBytesPerPixel = 4;

// A pixel's 32-bit lane as 16-bit words: (B, R) and (G, kOne). kOne stands in for alpha,
// which takes no part, so that the multiply-adds bring in the offsets as kOne times a
// weight. Four of it still fit a 16-bit block sum, and the average of four is kOne again.
constexpr std::int16_t kOne = 8192;

struct Channels {
    __m256i blueRed;
    __m256i greenOne;
};

Channels SplitChannels(__m256i bgra) {
    return {_mm256_and_si256(bgra, _mm256_set1_epi16(0x00FF)),
            _mm256_blend_epi16(_mm256_srli_epi16(bgra, 8), _mm256_set1_epi16(kOne), 0xAA)};
}

Channels Load8(const std::uint8_t* bgra, std::uint32_t octet) {
    return SplitChannels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra) + octet));
}

std::int32_t WordPair(std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) |
                                     (static_cast<std::uint32_t>(low) & 0xFFFF));
}

// The luma weights and offset are all even: halved, the result (a shift of 15) is exact and
// the green weight fits a signed 16-bit multiplier. 540672 = 66 * kOne.
__m256i LumaOf8(Channels pixels) {
    const __m256i blueRedWeights = _mm256_set1_epi32(WordPair(2032, 5983));
    const __m256i greenOneWeights = _mm256_set1_epi32(WordPair(20127, 66));
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(pixels.blueRed, blueRedWeights),
                                         _mm256_madd_epi16(pixels.greenOne, greenOneWeights));
    return _mm256_srli_epi32(sum, 15);
}

Channels ColumnSums(Channels upper, Channels lower) {
    return {_mm256_add_epi16(upper.blueRed, lower.blueRed),
            _mm256_add_epi16(upper.greenOne, lower.greenOne)};
}

// Adds horizontal neighbours: lane k of the result is the block of pixels 2k and 2k + 1
// taken across a and b, block order 0, 1, 4, 5 | 2, 3, 6, 7 (halves of 128 bits).
__m256i BlockSums(__m256i a, __m256i b) {
    const __m256 left = _mm256_castsi256_ps(a);
    const __m256 right = _mm256_castsi256_ps(b);
    const __m256 even = _mm256_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_epi16(_mm256_castps_si256(even), _mm256_castps_si256(odd));
}

// Eight 2x2 blocks from the column sums of 16 columns; each lane holds the words (Cb, Cr) of
// one block. For averages of bytes every Cb and Cr sum lies in 0x108000..0xF07D92, so the
// high word is the arithmetic shift by 16 and already within the reference's clamp.
// 8421376 = 1028 * kOne.
__m256i Chroma8Blocks(Channels left, Channels right) {
    const __m256i blueRed = _mm256_srli_epi16(BlockSums(left.blueRed, right.blueRed), 2);
    const __m256i greenOne = _mm256_srli_epi16(BlockSums(left.greenOne, right.greenOne), 2);
    const __m256i cb =
        _mm256_add_epi32(_mm256_madd_epi16(blueRed, _mm256_set1_epi32(WordPair(28782, -6595))),
                         _mm256_madd_epi16(greenOne, _mm256_set1_epi32(WordPair(-22187, 1028))));
    const __m256i cr =
        _mm256_add_epi32(_mm256_madd_epi16(blueRed, _mm256_set1_epi32(WordPair(-2639, 28782))),
                         _mm256_madd_epi16(greenOne, _mm256_set1_epi32(WordPair(-26146, 1028))));
    return _mm256_blend_epi16(_mm256_srli_epi32(cb, 16), cr, 0xAA);
}

// 32 bytes from two vectors of 16-bit values below 256. The packs work within 128-bit
// halves; one dword permutation restores the order, for luma as for chroma.
__m256i Pack32(__m256i first, __m256i second) {
    const __m256i bytes = _mm256_packus_epi16(first, second);
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

void Store32(std::uint8_t* out, __m256i first, __m256i second) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Pack32(first, second));
}

__m256i Luma16(Channels first, Channels second) {
    return _mm256_packs_epi32(LumaOf8(first), LumaOf8(second));
}

void LumaRows(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint8_t* in = bgra + x * kBytesPerPixel;
        Store32(luma + x, Luma16(Load8(in, 0), Load8(in, 1)), Luma16(Load8(in, 2), Load8(in, 3)));
    }
}

__m256i Chroma16Columns(const std::uint8_t* upper, const std::uint8_t* lower,
                        std::uint32_t firstOctet) {
    return Chroma8Blocks(ColumnSums(Load8(upper, firstOctet), Load8(lower, firstOctet)),
                         ColumnSums(Load8(upper, firstOctet + 1), Load8(lower, firstOctet + 1)));
}

void ChromaRows(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* chroma,
                std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        Store32(chroma + x, Chroma16Columns(upper + offset, lower + offset, 0),
                Chroma16Columns(upper + offset, lower + offset, 2));
    }
}

// Sixteen columns of a row pair, kept to few live registers: its two luma rows as 16-bit
// values and its eight chroma blocks.
struct RowPairPart {
    __m256i upperLuma;
    __m256i lowerLuma;
    __m256i chroma;
};

RowPairPart PartOf(Channels top0, Channels top1, Channels bottom0, Channels bottom1) {
    return {Luma16(top0, top1), Luma16(bottom0, bottom1),
            Chroma8Blocks(ColumnSums(top0, bottom0), ColumnSums(top1, bottom1))};
}

RowPairPart SixteenColumns(const std::uint8_t* upper, const std::uint8_t* lower,
                           std::uint32_t firstOctet) {
    return PartOf(Load8(upper, firstOctet), Load8(upper, firstOctet + 1), Load8(lower, firstOctet),
                  Load8(lower, firstOctet + 1));
}

void RowPairs(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* upperLuma,
              std::uint8_t* lowerLuma, std::uint8_t* chroma, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const std::uint64_t offset = x * kBytesPerPixel;
        const RowPairPart left = SixteenColumns(upper + offset, lower + offset, 0);
        const RowPairPart right = SixteenColumns(upper + offset, lower + offset, 2);
        Store32(upperLuma + x, left.upperLuma, right.upperLuma);
        Store32(lowerLuma + x, left.lowerLuma, right.lowerLuma);
        Store32(chroma + x, left.chroma, right.chroma);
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
void PutCopy(std::uint8_t* out, __m256i bytes) {
    if constexpr (kStream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), bytes);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    }
}

template <bool kSecond, bool kStream>
void PutPicture(RowPairTargets first, RowPairTargets second, std::uint32_t x, RowPairPart left,
                RowPairPart right) {
    const __m256i upperLuma = Pack32(left.upperLuma, right.upperLuma);
    const __m256i lowerLuma = Pack32(left.lowerLuma, right.lowerLuma);
    const __m256i chroma = Pack32(left.chroma, right.chroma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first.upperLuma + x), upperLuma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first.lowerLuma + x), lowerLuma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(first.chroma + x), chroma);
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
    const auto* top = reinterpret_cast<const __m256i*>(upper + offset);
    const auto* bottom = reinterpret_cast<const __m256i*>(lower + offset);
    const __m256i t0 = _mm256_loadu_si256(top);
    const __m256i t1 = _mm256_loadu_si256(top + 1);
    const __m256i b0 = _mm256_loadu_si256(bottom);
    const __m256i b1 = _mm256_loadu_si256(bottom + 1);
    if constexpr (kCopy) {
        PutCopy<kStream>(upperCopy + offset, t0);
        PutCopy<kStream>(upperCopy + offset + 32, t1);
        PutCopy<kStream>(lowerCopy + offset, b0);
        PutCopy<kStream>(lowerCopy + offset + 32, b1);
    }
    return PartOf(SplitChannels(t0), SplitChannels(t1), SplitChannels(b0), SplitChannels(b1));
}

// The two cache lines of a step's half, in both rows.
void Prefetch(const std::uint8_t* upper, std::uint64_t stride) {
    _mm_prefetch(reinterpret_cast<const char*>(upper), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(upper + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(upper + stride), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(upper + stride + 64), _MM_HINT_T0);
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
        // The next row pair, asked for while this one is converted: the source comes from
        // another core's writes, and the other streams of the pass crowd out the hardware's
        // own prefetching.
        const std::uint8_t* nextUpper =
            row + 2 < pass.height ? upper + 2 * pass.sourceStride : nullptr;
        for (std::uint32_t x = 0; x < whole; x += kStep) {
            const std::uint64_t offset = x * kBytesPerPixel;
            if (nextUpper != nullptr)
                Prefetch(nextUpper + offset, pass.sourceStride);
            const RowPairPart left =
                HalfStep<kCopy, kStream>(upper, lower, upperCopy, lowerCopy, offset);
            const RowPairPart right =
                HalfStep<kCopy, kStream>(upper, lower, upperCopy, lowerCopy, offset + 64);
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
               (reinterpret_cast<std::uintptr_t>(start) % 32 == 0 && stride % 32 == 0);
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

void BgraToNv12Pass_AVX2(const Nv12Pass& pass) {
    if (pass.second != nullptr) {
        PassWithSecond<true>(pass);
    } else {
        PassWithSecond<false>(pass);
    }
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
