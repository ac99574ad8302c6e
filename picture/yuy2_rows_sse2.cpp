// SSE2 YUY2 rows, 16 pixels a step; byte for byte the reference row. The arithmetic is that
// of the SSE2 NV12 rows, with the chroma of pixel pairs.
//
// This file is compiled for SSE2 alone. It must odr-use no inline function or template
// from a header: the linker could keep this file's copy for the whole program.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/yuy2_rows.h"
#include "picture/yuy2_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kStep = 16;
constexpr std::uint64_t kBytesPerPixel = 4;

// A pixel's 32-bit lane as 16-bit words: (B, R) and (G, kOne). kOne stands in for alpha,
// which takes no part, so that the multiply-adds bring in the offsets as kOne times a
// weight; the average of two of it is kOne again.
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

// Lane k of the result: the sum of pixels 2k and 2k + 1 taken across a and b, in order.
__m128i PairSums(__m128i a, __m128i b) {
    const __m128 left = _mm_castsi128_ps(a);
    const __m128 right = _mm_castsi128_ps(b);
    const __m128 even = _mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_epi16(_mm_castps_si128(even), _mm_castps_si128(odd));
}

// The words (Cb, Cr) of the four pixel pairs of 8 pixels. For averages of bytes every Cb and
// Cr sum lies in 0x108000..0xF07D92, so the high word is the arithmetic shift by 16 and
// already within the reference's clamp. 8421376 = 1028 * kOne.
__m128i Chroma4Pairs(Channels left, Channels right) {
    const __m128i blueRed = _mm_srli_epi16(PairSums(left.blueRed, right.blueRed), 1);
    const __m128i greenOne = _mm_srli_epi16(PairSums(left.greenOne, right.greenOne), 1);
    const __m128i cb =
        _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32(WordPair(28782, -6595))),
                      _mm_madd_epi16(greenOne, _mm_set1_epi32(WordPair(-22187, 1028))));
    const __m128i cr =
        _mm_add_epi32(_mm_madd_epi16(blueRed, _mm_set1_epi32(WordPair(-2639, 28782))),
                      _mm_madd_epi16(greenOne, _mm_set1_epi32(WordPair(-26146, 1028))));
    return _mm_or_si128(_mm_srli_epi32(cb, 16),
                        _mm_and_si128(cr, _mm_set1_epi32(static_cast<std::int32_t>(0xFFFF0000))));
}

// The 16 YUY2 bytes of 8 pixels given as two vectors of 4: luma words interleaved with the
// (Cb, Cr) words are already Y0 Cb Y1 Cr.
// Always inlined: GCC would leave it a call, which makes its constants again and moves its
// vectors through memory at every step.
[[gnu::always_inline]] inline __m128i Yuy2Of8(__m128i first, __m128i second) {
    const Channels a = SplitChannels(first);
    const Channels b = SplitChannels(second);
    const __m128i luma = _mm_packs_epi32(LumaOf4(a), LumaOf4(b));
    const __m128i chroma = Chroma4Pairs(a, b);
    return _mm_packus_epi16(_mm_unpacklo_epi16(luma, chroma), _mm_unpackhi_epi16(luma, chroma));
}

std::uint32_t WholeSteps(std::uint32_t width) {
    return width - width % kStep;
}

void Rows(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const auto* in = reinterpret_cast<const __m128i*>(bgra + x * kBytesPerPixel);
        auto* out = reinterpret_cast<__m128i*>(yuy2 + x * 2);
        _mm_storeu_si128(out, Yuy2Of8(_mm_loadu_si128(in), _mm_loadu_si128(in + 1)));
        _mm_storeu_si128(out + 1, Yuy2Of8(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3)));
    }
}

template <bool kStream>
void PutCopy(std::uint8_t* out, __m128i bytes) {
    if constexpr (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), bytes);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    }
}

// Each step reads its pixels once; the copy and the pictures all take them from the
// registers.
template <bool kCopy, bool kStream, bool kSecond>
void PassRows(const Yuy2Pass& pass) {
    const std::uint32_t whole = WholeSteps(pass.width);
    for (std::uint64_t row = 0; row < pass.height; ++row) {
        const std::uint8_t* in = pass.source + row * pass.sourceStride;
        std::uint8_t* copy = kCopy ? pass.sourceCopy + row * pass.sourceStride : nullptr;
        std::uint8_t* out = pass.destination + row * pass.destinationStride;
        std::uint8_t* again = kSecond ? pass.second + row * pass.secondStride : nullptr;
        for (std::uint32_t x = 0; x < whole; x += kStep) {
            const std::uint64_t offset = x * kBytesPerPixel;
            const auto* pixels = reinterpret_cast<const __m128i*>(in + offset);
            const __m128i p0 = _mm_loadu_si128(pixels);
            const __m128i p1 = _mm_loadu_si128(pixels + 1);
            const __m128i p2 = _mm_loadu_si128(pixels + 2);
            const __m128i p3 = _mm_loadu_si128(pixels + 3);
            if constexpr (kCopy) {
                PutCopy<kStream>(copy + offset, p0);
                PutCopy<kStream>(copy + offset + 16, p1);
                PutCopy<kStream>(copy + offset + 32, p2);
                PutCopy<kStream>(copy + offset + 48, p3);
            }
            const __m128i low = Yuy2Of8(p0, p1);
            const __m128i high = Yuy2Of8(p2, p3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 2), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 2 + 16), high);
            if constexpr (kSecond) {
                PutCopy<kStream>(again + x * 2, low);
                PutCopy<kStream>(again + x * 2 + 16, high);
            }
        }
        if (whole != pass.width) {
            // From the copy when there is one, so that the picture is still its conversion.
            const std::uint64_t offset = whole * kBytesPerPixel;
            const std::uint32_t rest = pass.width - whole;
            const std::uint8_t* tail = in + offset;
            if constexpr (kCopy) {
                std::memcpy(copy + offset, tail, rest * kBytesPerPixel);
                tail = copy + offset;
            }
            BgraToYuy2Row_C(tail, out + whole * 2, rest);
            if constexpr (kSecond)
                std::memcpy(again + whole * 2, out + whole * 2, rest * 2);
        }
    }
    if constexpr (kStream) {
        // Streaming stores are weakly ordered: done before anyone is told of the copy.
        _mm_sfence();
    }
}

// Streaming stores need whole aligned vectors: where the copy or the second picture is not
// aligned row by row, both take ordinary stores.
bool CanStream(const Yuy2Pass& pass) {
    const auto aligned = [](const std::uint8_t* start, std::uint64_t stride) {
        return start == nullptr ||
               (reinterpret_cast<std::uintptr_t>(start) % 16 == 0 && stride % 16 == 0);
    };
    return aligned(pass.sourceCopy, pass.sourceStride) && aligned(pass.second, pass.secondStride);
}

template <bool kSecond>
void PassWithSecond(const Yuy2Pass& pass) {
    const bool copy = pass.sourceCopy != nullptr;
    if (CanStream(pass)) {
        copy ? PassRows<true, true, kSecond>(pass) : PassRows<false, true, kSecond>(pass);
    } else {
        copy ? PassRows<true, false, kSecond>(pass) : PassRows<false, false, kSecond>(pass);
    }
}

}  // namespace

void BgraToYuy2Row_Any_SSE2(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    Rows(bgra, yuy2, whole);
    BgraToYuy2Row_C(bgra + whole * kBytesPerPixel, yuy2 + whole * 2, width - whole);
}

void BgraToYuy2Pass_SSE2(const Yuy2Pass& pass) {
    if (pass.second != nullptr) {
        PassWithSecond<true>(pass);
    } else {
        PassWithSecond<false>(pass);
    }
}

}  // namespace velmora::kest::camera
