// Picture copies with SSE2 streaming stores, part of every x86-64 processor.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "picture/picture_copy.h"

namespace velmora::kest::camera {

namespace {

constexpr std::size_t kVector = 16;
// A block is 64 bytes, four vectors. CopyBlocks moves nothing smaller, so the remainder of a
// picture goes through memcpy in CopyPicture.
constexpr std::size_t kBlock = 4 * kVector;

// With kStream, `out` must lie on a 16-byte boundary, because _mm_stream_si128 faults on any other
// address; the ordinary store takes any address.
template <bool kStream>
void PutKept(std::uint8_t* out, __m128i bytes) {
    if constexpr (kStream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), bytes);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    }
}

// `length` must be a multiple of kBlock, or the last round would read and write past the end. Each
// vector is loaded once and both destinations are stored from the registers, so they match even if
// the source changes meanwhile.
template <bool kStream, bool kSecond>
void CopyBlocks(const std::uint8_t* source, std::uint8_t* kept, std::uint8_t* second,
                std::size_t length) {
    for (std::size_t offset = 0; offset < length; offset += kBlock) {
        const auto* in = reinterpret_cast<const __m128i*>(source + offset);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        const __m128i d = _mm_loadu_si128(in + 3);
        PutKept<kStream>(kept + offset, a);
        PutKept<kStream>(kept + offset + kVector, b);
        PutKept<kStream>(kept + offset + 2 * kVector, c);
        PutKept<kStream>(kept + offset + 3 * kVector, d);
        if constexpr (kSecond) {
            auto* out = reinterpret_cast<__m128i*>(second + offset);
            _mm_storeu_si128(out, a);
            _mm_storeu_si128(out + 1, b);
            _mm_storeu_si128(out + 2, c);
            _mm_storeu_si128(out + 3, d);
        }
    }
    if constexpr (kStream) {
        // Streaming stores are weakly ordered: done before anyone is told of the copy.
        _mm_sfence();
    }
}

// Only the alignment of `kept` decides, since the source and `second` are accessed with unaligned
// loads and stores. Checking its start is enough: offsets grow by multiples of 16.
template <bool kSecond>
void CopyWholeBlocks(const std::uint8_t* source, std::uint8_t* kept, std::uint8_t* second,
                     std::size_t length) {
    if (reinterpret_cast<std::uintptr_t>(kept) % kVector == 0) {
        CopyBlocks<true, kSecond>(source, kept, second, length);
    } else {
        CopyBlocks<false, kSecond>(source, kept, second, length);
    }
}

}  // namespace

bool CopyPicture(std::span<const std::uint8_t> source, std::span<std::uint8_t> kept,
                 std::span<std::uint8_t> second) {
    if (kept.size() < source.size() || (!second.empty() && second.size() < source.size()))
        return false;
    const std::size_t length = source.size();
    // For 200 bytes, `whole` is 192, three blocks, and the last 8 bytes are left to memcpy.
    const std::size_t whole = length - length % kBlock;
    std::uint8_t* const secondData = second.empty() ? nullptr : second.data();
    if (secondData) {
        CopyWholeBlocks<true>(source.data(), kept.data(), secondData, whole);
    } else {
        CopyWholeBlocks<false>(source.data(), kept.data(), nullptr, whole);
    }
    const std::size_t rest = length - whole;
    // An empty source also ends here with nothing copied, so memcpy is not called with its
    // possibly null pointer.
    if (rest != 0) {
        std::memcpy(kept.data() + whole, source.data() + whole, rest);
        // From the copy, not the source: the two must agree.
        if (secondData)
            std::memcpy(secondData + whole, kept.data() + whole, rest);
    }
    return true;
}

}  // namespace velmora::kest::camera
