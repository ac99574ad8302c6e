// AVX2 YUY2 rows, 32 pixels a step; byte for byte the reference row. The arithmetic is that
// of the AVX2 NV12 rows, with the chroma of pixel pairs.
//
// This file alone is compiled for AVX2. It must odr-use no inline function or template from
// a header: the linker could keep this file's copy for the whole program, and processors
// without AVX2 would then run AVX2 code.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/yuy2_rows.h"
#include "picture/yuy2_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kStep = 32;
constexpr std::uint64_t kBytesPerPixel = 4;

// A pixel's 32-bit lane as 16-bit words: (B, R) and (G, kOne). kOne stands in for alpha,
// which takes no part, so that the multiply-adds bring in the offsets as kOne times a
// weight; the average of two of it is kOne again.
constexpr std::int16_t kOne = 8192;

struct Channels {
    __m256i blueRed;
    __m256i greenOne;
};

Channels SplitChannels(__m256i bgra) {
    return {_mm256_and_si256(bgra, _mm256_set1_epi16(0x00FF)),
            _mm256_blend_epi16(_mm256_srli_epi16(bgra, 8), _mm256_set1_epi16(kOne), 0xAA)};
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

// Within each 128-bit half, lane k of the result is the sum of the pixels 2k and 2k + 1
// taken across a and b.
__m256i PairSums(__m256i a, __m256i b) {
    const __m256 left = _mm256_castsi256_ps(a);
    const __m256 right = _mm256_castsi256_ps(b);
    const __m256 even = _mm256_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_epi16(_mm256_castps_si256(even), _mm256_castps_si256(odd));
}

// The words (Cb, Cr) of eight pixel pairs. For averages of bytes every Cb and Cr sum lies in
// 0x108000..0xF07D92, so the high word is the arithmetic shift by 16 and already within the
// reference's clamp. 8421376 = 1028 * kOne.
__m256i Chroma8Pairs(Channels left, Channels right) {
    const __m256i blueRed = _mm256_srli_epi16(PairSums(left.blueRed, right.blueRed), 1);
    const __m256i greenOne = _mm256_srli_epi16(PairSums(left.greenOne, right.greenOne), 1);
    const __m256i cb =
        _mm256_add_epi32(_mm256_madd_epi16(blueRed, _mm256_set1_epi32(WordPair(28782, -6595))),
                         _mm256_madd_epi16(greenOne, _mm256_set1_epi32(WordPair(-22187, 1028))));
    const __m256i cr =
        _mm256_add_epi32(_mm256_madd_epi16(blueRed, _mm256_set1_epi32(WordPair(-2639, 28782))),
                         _mm256_madd_epi16(greenOne, _mm256_set1_epi32(WordPair(-26146, 1028))));
    return _mm256_blend_epi16(_mm256_srli_epi32(cb, 16), cr, 0xAA);
}

// The 32 YUY2 bytes of 16 pixels given as two vectors of 8. Luma words interleaved with the
// (Cb, Cr) words are already Y0 Cb Y1 Cr; the work within 128-bit halves leaves the four
// 8-byte quarters in the order 0, 2, 1, 3, which one permutation restores.
// Always inlined: GCC would leave it a call, which makes its constants again and moves its
// vectors through memory at every step.
[[gnu::always_inline]] inline __m256i Yuy2Of16(__m256i first, __m256i second) {
    const Channels a = SplitChannels(first);
    const Channels b = SplitChannels(second);
    const __m256i luma = _mm256_packs_epi32(LumaOf8(a), LumaOf8(b));
    const __m256i chroma = Chroma8Pairs(a, b);
    const __m256i bytes = _mm256_packus_epi16(_mm256_unpacklo_epi16(luma, chroma),
                                              _mm256_unpackhi_epi16(luma, chroma));
    return _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0));
}

std::uint32_t WholeSteps(std::uint32_t width) {
    return width - width % kStep;
}

void Rows(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; x += kStep) {
        const auto* in = reinterpret_cast<const __m256i*>(bgra + x * kBytesPerPixel);
        auto* out = reinterpret_cast<__m256i*>(yuy2 + x * 2);
        _mm256_storeu_si256(out, Yuy2Of16(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1)));
        _mm256_storeu_si256(out + 1,
                            Yuy2Of16(_mm256_loadu_si256(in + 2), _mm256_loadu_si256(in + 3)));
    }
}

template <bool kStream>
void PutCopy(std::uint8_t* out, __m256i bytes) {
    if constexpr (kStream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), bytes);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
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
        // The next row, asked for while this one is converted: the source comes from another
        // core's writes, and the other streams of the pass crowd out the hardware's own
        // prefetching.
        const std::uint8_t* next = row + 1 < pass.height ? in + pass.sourceStride : nullptr;
        for (std::uint32_t x = 0; x < whole; x += kStep) {
            const std::uint64_t offset = x * kBytesPerPixel;
            if (next != nullptr) {
                _mm_prefetch(reinterpret_cast<const char*>(next + offset), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(next + offset + 64), _MM_HINT_T0);
            }
            const auto* pixels = reinterpret_cast<const __m256i*>(in + offset);
            const __m256i p0 = _mm256_loadu_si256(pixels);
            const __m256i p1 = _mm256_loadu_si256(pixels + 1);
            const __m256i p2 = _mm256_loadu_si256(pixels + 2);
            const __m256i p3 = _mm256_loadu_si256(pixels + 3);
            if constexpr (kCopy) {
                PutCopy<kStream>(copy + offset, p0);
                PutCopy<kStream>(copy + offset + 32, p1);
                PutCopy<kStream>(copy + offset + 64, p2);
                PutCopy<kStream>(copy + offset + 96, p3);
            }
            const __m256i low = Yuy2Of16(p0, p1);
            const __m256i high = Yuy2Of16(p2, p3);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 2), low);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 2 + 32), high);
            if constexpr (kSecond) {
                PutCopy<kStream>(again + x * 2, low);
                PutCopy<kStream>(again + x * 2 + 32, high);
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
               (reinterpret_cast<std::uintptr_t>(start) % 32 == 0 && stride % 32 == 0);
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

void BgraToYuy2Row_Any_AVX2(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width) {
    const std::uint32_t whole = WholeSteps(width);
    Rows(bgra, yuy2, whole);
    BgraToYuy2Row_C(bgra + whole * kBytesPerPixel, yuy2 + whole * 2, width - whole);
}

void BgraToYuy2Pass_AVX2(const Yuy2Pass& pass) {
    if (pass.second != nullptr) {
        PassWithSecond<true>(pass);
    } else {
        PassWithSecond<false>(pass);
    }
}

}  // namespace velmora::kest::camera
