// The reference two-thirds shrink of row pairs, and the choice of rows once per process.
#include <cstring>

#include "picture/shrink_columns.h"
#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {

namespace {

// Shrinks three source rows at a time into two, optionally copying them first. Each row pair is
// blended vertically in 12-byte groups, and each blended group then goes through the column
// shrink. The selector prefers the SIMD versions and falls back to this path, keeping its choice
// for later calls.
constexpr std::uint64_t kGroupBytes = 12;

// The added 2 rounds to nearest: near 10 and far 13 give 45 >> 2 = 11, not 10. The sum peaks at
// 1022, so the result fits a byte.
std::uint8_t BlendQuarter(std::uint8_t near, std::uint8_t far) {
    return static_cast<std::uint8_t>((3 * near + far + 2) >> 2);
}

}  // namespace

void ShrinkTwoThirdsRowPair_C(const std::uint8_t* top, const std::uint8_t* middle,
                              const std::uint8_t* bottom, std::uint8_t* upper, std::uint8_t* lower,
                              std::uint32_t pixels) {
    // One group of three blended pixels per shrunk row is enough, so no row-sized buffer is
    // needed.
    std::uint8_t upperGroup[kGroupBytes];
    std::uint8_t lowerGroup[kGroupBytes];
    for (std::uint32_t x = 0; x + 1 < pixels; x += 2) {
        const std::uint64_t at = std::uint64_t{x} / 2 * kGroupBytes;
        for (std::uint64_t i = 0; i < kGroupBytes; ++i) {
            // Read once: the shared row may change between two reads.
            const std::uint8_t shared = middle[at + i];
            upperGroup[i] = BlendQuarter(top[at + i], shared);
            lowerGroup[i] = BlendQuarter(bottom[at + i], shared);
        }
        ShrinkColumnsTwoThirds_C(upperGroup, upper + std::uint64_t{x} * 4, 2);
        ShrinkColumnsTwoThirds_C(lowerGroup, lower + std::uint64_t{x} * 4, 2);
    }
}

void ShrinkTwoThirds_C(const TwoThirdsRows& rows) {
    const std::uint64_t rowBytes = std::uint64_t{rows.width} / 2 * kGroupBytes;
    for (std::uint64_t pair = 0; pair < rows.pairs; ++pair) {
        // Pair 2 starts at source row 6 and, below, at shrunk row 4.
        const std::uint64_t first = 3 * pair * rows.sourceStride;
        const std::uint8_t* top = rows.source + first;
        if (rows.copy != nullptr) {
            for (std::uint64_t row = 0; row < 3; ++row) {
                std::memcpy(rows.copy + first + row * rows.sourceStride,
                            top + row * rows.sourceStride, rowBytes);
            }
            // From here on only the copy is read, so a source rewritten after the memcpy cannot
            // make the two results differ.
            top = rows.copy + first;
        }
        std::uint8_t* upper = rows.shrunk + 2 * pair * rows.shrunkStride;
        ShrinkTwoThirdsRowPair_C(top, top + rows.sourceStride, top + 2 * rows.sourceStride, upper,
                                 upper + rows.shrunkStride, rows.width);
    }
}

ShrinkTwoThirdsFunction SelectedShrinkTwoThirds() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const ShrinkTwoThirdsFunction selected = [] {
        // Null means unavailable, so the order of these tests is the order of preference.
        if (const ShrinkTwoThirdsFunction avx2 = ShrinkTwoThirdsAvx2())
            return avx2;
        const ShrinkTwoThirdsFunction sse2 = ShrinkTwoThirdsSse2();
        return sse2 != nullptr ? sse2 : ShrinkTwoThirds_C;
    }();
    return selected;
}

}  // namespace velmora::kest::camera
