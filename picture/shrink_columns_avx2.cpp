// AVX2 two-thirds column shrink, 8 shrunk pixels a step; byte for byte the reference.
//
// This file alone is compiled for AVX2. It must odr-use no inline function or template from
// a header: the linker could keep this file's copy for the whole program, and processors
// without AVX2 would then run AVX2 code.
#include <immintrin.h>

#include <cstdint>

#include "picture/shrink_columns.h"
#include "picture/shrink_columns_x86.h"

namespace velmora::kest::camera {

namespace {

// Shrunk pixels a step: four groups of three source pixels, two groups a vector.
constexpr std::uint32_t kStep = 8;
constexpr std::uint64_t kGroupBytes = 12;

// Two groups, one a 128-bit half: each half's 16 bytes hold its group's 12 and 4 unused.
__m256i LoadGroups(const std::uint8_t* group) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + kGroupBytes));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// The two shrunk pixels of each group as 16-bit channels: every channel's byte pair next to
// its weight pair, multiplied and added in one step. The weights fit signed bytes and the
// sums 15 bits.
__m256i ShrinkGroups(__m256i groups) {
    const __m256i pairs = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 5, 9, 6, 10, 7, 11, 0, 4, 1, 5, 2, 6,
                                 3, 7, 4, 8, 5, 9, 6, 10, 7, 11));
    const __m256i weights =
        _mm256_setr_epi8(95, 32, 95, 32, 95, 32, 95, 32, 31, 96, 31, 96, 31, 96, 31, 96, 95, 32, 95,
                         32, 95, 32, 95, 32, 31, 96, 31, 96, 31, 96, 31, 96);
    return _mm256_srli_epi16(_mm256_maddubs_epi16(pairs, weights), 7);
}

}  // namespace

void ShrinkColumnsTwoThirds_Any_AVX2(const std::uint8_t* bgra, std::uint8_t* shrunk,
                                     std::uint32_t width) {
    // The last group's loads reach 4 bytes past its row, so the last step is left to the
    // reference.
    const std::uint32_t whole = width > kStep ? (width - 1) / kStep * kStep : 0;
    for (std::uint32_t x = 0; x < whole; x += kStep) {
        const std::uint8_t* groups = bgra + std::uint64_t{x} / 2 * kGroupBytes;
        const __m256i low = ShrinkGroups(LoadGroups(groups));
        const __m256i high = ShrinkGroups(LoadGroups(groups + 2 * kGroupBytes));
        // The packs work within halves, leaving the groups in the order 0, 2, 1, 3.
        const __m256i bytes =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(shrunk + std::uint64_t{x} * 4), bytes);
    }
    ShrinkColumnsTwoThirds_C(bgra + std::uint64_t{whole} / 2 * kGroupBytes,
                             shrunk + std::uint64_t{whole} * 4, width - whole);
}

}  // namespace velmora::kest::camera
