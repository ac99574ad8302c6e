// Every SIMD row set against the reference rows, byte for byte: all colours through the luma
// rows, many random 2x2 blocks through the chroma rows, and random pictures at every width
// up to past two vectors of the widest set, through one pass and through two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "picture/nv12_conversion.h"
#include "picture/nv12_rows.h"
#include "tests/picture/nv12_variant_fixture.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The reference set is left out, since comparing it with itself would prove nothing.
constexpr Nv12Variant kSimdVariants[] = {Nv12Variant::kSse2, Nv12Variant::kAvx2};

class Nv12SimdRows : public Nv12VariantTest {};

INSTANTIATE_TEST_SUITE_P(Variants, Nv12SimdRows, ::testing::ValuesIn(kSimdVariants),
                         Nv12VariantParamName);

// The index of the first byte where two equally long ranges differ, or -1.
std::ptrdiff_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    // Both ranges must hold count bytes. If std::mismatch runs to the end of the first, the ranges
    // are equal and the result is -1, which no real index can be.
    const auto mismatch = std::mismatch(a, a + count, b);
    return mismatch.first == a + count ? -1 : mismatch.first - a;
}

// Row r holds the colours r * 4096 .. r * 4096 + 4095 as (R << 16 | G << 8 | B), so 4096
// rows hold all 2^24 of them; alpha varies so that it is seen to take no part.
constexpr std::uint32_t kColourRowWidth = 4096;
constexpr std::uint32_t kColourRows = 4096;

void FillColourRow(std::uint32_t row, Bytes& bgra) {
    for (std::uint32_t x = 0; x < kColourRowWidth; ++x) {
        // Row 1, pixel 2 is colour 4098 = 0x001002, stored as blue 0x02, green 0x10, red 0x00. The
        // casts keep the low eight bits of each shifted value.
        const std::uint32_t colour = row * kColourRowWidth + x;
        bgra[4 * x] = static_cast<std::uint8_t>(colour);
        bgra[4 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
        bgra[4 * x + 2] = static_cast<std::uint8_t>(colour >> 16);
        bgra[4 * x + 3] = static_cast<std::uint8_t>(colour * 37 + row);
    }
}

TEST_P(Nv12SimdRows, LumaOfEveryColourMatchesTheReference) {
    Bytes bgra(4 * kColourRowWidth);
    Bytes expected(kColourRowWidth);
    Bytes actual(kColourRowWidth);
    for (std::uint32_t row = 0; row < kColourRows; ++row) {
        FillColourRow(row, bgra);
        BgraToLumaRow_C(bgra.data(), expected.data(), kColourRowWidth);
        rows_->luma(bgra.data(), actual.data(), kColourRowWidth);
        const std::ptrdiff_t at = FirstDifference(expected.data(), actual.data(), kColourRowWidth);
        // The streamed message is evaluated after a failure and not otherwise, so at is a real
        // index whenever it is used to read the buffers.
        ASSERT_EQ(at, -1) << "colour 0x" << std::hex << row * kColourRowWidth + at << ": Y 0x"
                          << int{actual[at]} << ", expected 0x" << int{expected[at]};
    }
}

// Does for the combined function what the separate calls do for the reference: one pair call must
// equal two luma rows and one chroma row.
TEST_P(Nv12SimdRows, RowPairOfEveryColourMatchesTheReference) {
    // Pairs of the colour rows: all 2^24 colours through the one-pass luma, and 2^23 blocks
    // of neighbouring colours through its chroma.
    Bytes upper(4 * kColourRowWidth);
    Bytes lower(4 * kColourRowWidth);
    // Upper luma starts at byte 0, lower luma at 4096 and chroma at 8192, so one comparison covers
    // all three. A difference at byte 5000 is pixel 904 of the lower luma row.
    Bytes expected(3 * kColourRowWidth);
    Bytes actual(3 * kColourRowWidth);
    // Steps by two so that each colour row is used once. The first block holds colours 0, 1, 4096
    // and 4097, whose green bytes 0, 0, 16 and 16 have mean 8.
    for (std::uint32_t row = 0; row < kColourRows; row += 2) {
        FillColourRow(row, upper);
        FillColourRow(row + 1, lower);
        std::uint8_t* want = expected.data();
        BgraToLumaRow_C(upper.data(), want, kColourRowWidth);
        BgraToLumaRow_C(lower.data(), want + kColourRowWidth, kColourRowWidth);
        BgraToChromaRow_C(upper.data(), lower.data(), want + 2 * kColourRowWidth, kColourRowWidth);
        std::uint8_t* got = actual.data();
        rows_->pair(upper.data(), lower.data(), got, got + kColourRowWidth,
                    got + 2 * kColourRowWidth, kColourRowWidth);
        const std::ptrdiff_t at = FirstDifference(want, got, actual.size());
        ASSERT_EQ(at, -1) << "rows " << row << " and " << row + 1 << ", output byte " << at
                          << " (upper luma, lower luma, chroma, " << kColourRowWidth
                          << " bytes each)";
    }
}

// Random bytes, one in four taken from the ends of the range, where sums and shifts carry.
Bytes BlockBytes(std::size_t count, std::mt19937& generator) {
    constexpr std::uint8_t kEdges[] = {0, 1, 2, 3, 4, 127, 128, 251, 252, 253, 254, 255};
    std::uniform_int_distribution<int> byte(0, 255);
    // There are 12 edge values and pick runs from 0 to 47, so a choice below 12 comes up one time
    // in four and is then itself the index into kEdges.
    std::uniform_int_distribution<int> pick(0, 4 * static_cast<int>(std::size(kEdges)) - 1);
    Bytes bytes(count);
    for (std::uint8_t& value : bytes) {
        const int choice = pick(generator);
        value = choice < static_cast<int>(std::size(kEdges))
                    ? kEdges[choice]
                    : static_cast<std::uint8_t>(byte(generator));
    }
    return bytes;
}

TEST_P(Nv12SimdRows, ChromaOfRandomBlocksMatchesTheReference) {
    constexpr std::uint32_t kWidth = 8192;
    constexpr int kRowPairs = 256;  // 2^20 blocks
    // Each SIMD set gets its own fixed seed, so the two see different blocks and a failure can be
    // repeated. The generator lives outside the loop; created inside it, every row pair would hold
    // the same bytes.
    std::mt19937 generator(GetParam() == Nv12Variant::kSse2 ? 11 : 12);
    Bytes expected(kWidth);
    Bytes actual(kWidth);
    for (int pair = 0; pair < kRowPairs; ++pair) {
        const Bytes upper = BlockBytes(4 * kWidth, generator);
        const Bytes lower = BlockBytes(4 * kWidth, generator);
        BgraToChromaRow_C(upper.data(), lower.data(), expected.data(), kWidth);
        rows_->chroma(upper.data(), lower.data(), actual.data(), kWidth);
        const std::ptrdiff_t at = FirstDifference(expected.data(), actual.data(), kWidth);
        // Two bytes belong to each block, Cb first: a difference at byte 5 is the Cr of block 2.
        ASSERT_EQ(at, -1) << "row pair " << pair << ", block " << at / 2 << ": "
                          << (at % 2 == 0 ? "Cb" : "Cr") << " " << int{actual[at]} << ", expected "
                          << int{expected[at]};
    }
}

// Padding is in bytes per row and is added to the tight strides, 4 * width for the source and
// width for the destination.
struct PictureCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t sourcePadding;
    std::uint64_t destinationPadding;
};

std::vector<PictureCase> PictureCases() {
    std::vector<PictureCase> cases;
    for (std::uint32_t width = 2; width <= 70; width += 2) {
        for (std::uint32_t height : {2u, 4u, 6u, 10u}) {
            // Gives source padding of 0, 4 and 48 bytes with destination padding of 0, 3 and 36.
            // An odd destination stride such as width + 3 puts successive rows at differing
            // alignments.
            for (std::uint64_t padding : {0u, 1u, 12u}) {
                cases.push_back({width, height, 4 * padding, 3 * padding});
            }
        }
    }
    return cases;
}

// Every output byte matches the reference's, and every byte the conversion must not write
// (row padding, bytes after the chroma plane) still holds the sentinel.
void ExpectSameAsReference(const Nv12RowFunctions& rows, const PictureCase& c, std::uint32_t seed) {
    constexpr std::size_t kTrailing = 33;
    // Widened before the multiplication, so that the product is formed in 64 bits.
    const std::uint64_t sourceStride = 4 * std::uint64_t{c.width} + c.sourcePadding;
    const std::uint64_t stride = c.width + c.destinationPadding;
    const std::size_t planes = Nv12BufferSize(c.width, c.height, stride);
    // Exactly as long as validation allows, so that reading past it is caught by ASan.
    const Bytes source = RandomBytes(sourceStride * c.height, seed);
    for (std::uint8_t sentinel : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(::testing::Message() << "sentinel " << int{sentinel});
        Bytes expected(planes + kTrailing, sentinel);
        Bytes actual(planes + kTrailing, sentinel);
        // Both buffers start with the same sentinel, so the comparison below can cover them whole,
        // padding and trailing bytes included.
        ASSERT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, source, sourceStride, c.width,
                                          c.height, expected, stride));
        ASSERT_TRUE(
            ConvertBgraToNv12With(rows, source, sourceStride, c.width, c.height, actual, stride));
        const std::ptrdiff_t at = FirstDifference(expected.data(), actual.data(), actual.size());
        // Rows are counted through both planes, so a row number of height or more is a chroma row.
        // With height 2 and stride 5, byte 11 is row 2, byte 1: the first Cr.
        ASSERT_EQ(at, -1) << "byte " << at << " (row " << at / stride << ", byte " << at % stride
                          << ")";
        // Equality with the reference is not enough here, as both conversions could write the same
        // byte into the padding. Each padding byte is therefore held against the sentinel itself.
        for (std::size_t row = 0; row < c.height + c.height / 2; ++row) {
            for (std::uint64_t x = c.width; x < stride; ++x) {
                ASSERT_EQ(actual[row * stride + x], sentinel)
                    << "row " << row << " padding byte " << x;
            }
        }
        for (std::size_t i = planes; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i], sentinel) << "byte " << i - planes << " after the chroma plane";
        }
    }
}

TEST_P(Nv12SimdRows, RandomPicturesMatchTheReferenceInOnePass) {
    // With a null pair this test would not exercise the one-pass route, so it insists on one
    // before going through the pictures.
    ASSERT_NE(rows_->pair, nullptr);
    for (const PictureCase& c : PictureCases()) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", padding "
                                          << c.sourcePadding << " and " << c.destinationPadding);
        ExpectSameAsReference(*rows_, c, c.width * 131 + c.height);
        // A fatal failure inside the helper returns from the helper alone. Without this check the
        // loop would go on and report every later case as well.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_P(Nv12SimdRows, RandomPicturesMatchTheReferenceInTwoPasses) {
    // Hands on the luma and chroma functions and leaves the rest of the set null, so the
    // conversion has no pair function to call and must use these two.
    const Nv12RowFunctions twoPasses{rows_->luma, rows_->chroma, nullptr, nullptr};
    for (const PictureCase& c : PictureCases()) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", padding "
                                          << c.sourcePadding << " and " << c.destinationPadding);
        // The factor differs from the 131 of the one-pass test, so a picture of the same size has
        // other bytes here.
        ExpectSameAsReference(twoPasses, c, c.width * 137 + c.height);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Both strides are tight, so the source has 7680 bytes per row and the output 1920 * 1620 =
// 3110400 bytes, compared as one range.
TEST_P(Nv12SimdRows, FullHdPictureMatchesTheReference) {
    constexpr std::uint32_t kWidth = 1920;
    constexpr std::uint32_t kHeight = 1080;
    const Bytes source = RandomBytes(std::uint64_t{kWidth} * 4 * kHeight, 5);
    Bytes expected(Nv12BufferSize(kWidth, kHeight, kWidth));
    Bytes actual(expected.size());
    ASSERT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, source, kWidth * 4, kWidth, kHeight,
                                      expected, kWidth));
    ASSERT_TRUE(ConvertBgraToNv12With(*rows_, source, kWidth * 4, kWidth, kHeight, actual, kWidth));
    EXPECT_EQ(FirstDifference(expected.data(), actual.data(), actual.size()), -1);
}

}  // namespace
}  // namespace velmora::kest::camera
