// BGRA to YUY2: known values, the bytes beyond each row left alone, refusals, a model of the
// formulas over a random picture, and every row set against the reference at every width
// class (within one vector, across whole vectors, and with a tail) and on every colour; the
// one-pass conversion with its copy and second picture, also while the source is rewritten.
#include "picture/yuy2_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "tests/picture/nv12_variant_fixture.h"
#include "tests/picture/source_rewriter.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Uniform(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint32_t width,
              std::uint32_t height) {
    Bytes picture(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = b;
        picture[i + 1] = g;
        picture[i + 2] = r;
        picture[i + 3] = 0xFF;
    }
    return picture;
}

TEST(ConvertBgraToYuy2, APixelPairIsTwoLumasAndTheChromaOfItsAverage) {
    const Bytes source = {10, 20, 30, 255, 40, 50, 60, 255};
    Bytes destination(4, 0);
    ASSERT_TRUE(ConvertBgraToYuy2(source, 8, 2, 1, destination, 4));
    EXPECT_EQ(destination, (Bytes{0x22, 0x7B, 0x3C, 0x85}));
}

TEST(ConvertBgraToYuy2, UniformColoursGiveTheirLimitedRangeValues) {
    struct Case {
        std::uint8_t b, g, r;
        std::uint8_t y, cb, cr;
    };
    const Case cases[] = {
        {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {0, 0, 255, 63, 102, 240},
        {0, 255, 0, 173, 42, 26}, {255, 0, 0, 32, 240, 118},
    };
    for (const Case& c : cases) {
        const Bytes source = Uniform(c.b, c.g, c.r, 6, 2);
        Bytes destination(24, 0);
        ASSERT_TRUE(ConvertBgraToYuy2(source, 24, 6, 2, destination, 12));
        for (std::size_t i = 0; i < destination.size(); i += 4) {
            EXPECT_EQ(destination[i], c.y);
            EXPECT_EQ(destination[i + 1], c.cb);
            EXPECT_EQ(destination[i + 2], c.y);
            EXPECT_EQ(destination[i + 3], c.cr);
        }
    }
}

// An independent statement of the arithmetic, pixel pair by pixel pair.
Bytes Model(const Bytes& source, std::uint32_t width, std::uint32_t height) {
    Bytes out(std::size_t{width} * height * 2);
    auto luma = [](int b, int g, int r) {
        return static_cast<std::uint8_t>((4064 * b + 40254 * g + 11966 * r + 1081344) >> 16);
    };
    auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v >> 16, 0, 255)); };
    for (std::size_t p = 0; p < std::size_t{width} * height; p += 2) {
        const std::uint8_t* a = &source[p * 4];
        const std::uint8_t* b = a + 4;
        const int mb = (a[0] + b[0]) / 2, mg = (a[1] + b[1]) / 2, mr = (a[2] + b[2]) / 2;
        out[p * 2] = luma(a[0], a[1], a[2]);
        out[p * 2 + 1] = clamp(28782 * mb - 22187 * mg - 6595 * mr + 8421376);
        out[p * 2 + 2] = luma(b[0], b[1], b[2]);
        out[p * 2 + 3] = clamp(28782 * mr - 26146 * mg - 2639 * mb + 8421376);
    }
    return out;
}

TEST(ConvertBgraToYuy2, EveryByteFollowsTheFormulasAndAlphaHasNoEffect) {
    constexpr std::uint32_t kWidth = 70, kHeight = 3;
    std::mt19937 random(24);
    Bytes source(std::size_t{kWidth} * kHeight * 4);
    for (std::uint8_t& byte : source)
        byte = static_cast<std::uint8_t>(random());
    Bytes destination(std::size_t{kWidth} * kHeight * 2);
    ASSERT_TRUE(
        ConvertBgraToYuy2Reference(source, kWidth * 4, kWidth, kHeight, destination, kWidth * 2));
    EXPECT_EQ(destination, Model(source, kWidth, kHeight));
    for (std::size_t i = 3; i < source.size(); i += 4)
        source[i] = static_cast<std::uint8_t>(~source[i]);
    Bytes again(destination.size());
    ASSERT_TRUE(ConvertBgraToYuy2(source, kWidth * 4, kWidth, kHeight, again, kWidth * 2));
    EXPECT_EQ(again, destination);
}

TEST(ConvertBgraToYuy2, BytesBetweenTheRowAndTheStrideStayUntouched) {
    const Bytes source = Uniform(1, 2, 3, 4, 2);
    Bytes destination(2 * 12, 0xEE);
    ASSERT_TRUE(ConvertBgraToYuy2(source, 16, 4, 2, destination, 12));
    for (std::size_t row = 0; row < 2; ++row) {
        for (std::size_t i = 8; i < 12; ++i)
            EXPECT_EQ(destination[row * 12 + i], 0xEE) << row << ", " << i;
    }
}

TEST(ConvertBgraToYuy2, RefusedArgumentsWriteNothing) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        std::uint64_t sourceStride, sourceLength, destinationStride, destinationLength;
    };
    const Case cases[] = {
        {"width 0", 0, 2, 16, 32, 8, 16},
        {"height 0", 4, 0, 16, 32, 8, 16},
        {"odd width", 3, 2, 16, 32, 8, 16},
        {"source stride below width * 4", 4, 2, 15, 32, 8, 16},
        {"source shorter than its rows", 4, 2, 16, 31, 8, 16},
        {"destination stride below width * 2", 4, 2, 16, 32, 7, 16},
        {"destination shorter than its rows", 4, 2, 16, 32, 8, 15},
    };
    for (const Case& c : cases) {
        const Bytes source(c.sourceLength, 0x40);
        Bytes destination(c.destinationLength, 0xEE);
        EXPECT_FALSE(ConvertBgraToYuy2(source, c.sourceStride, c.width, c.height, destination,
                                       c.destinationStride))
            << c.what;
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) {
            return b == 0xEE;
        })) << c.what;
    }
    // An odd height is a picture like any other in 4:2:2.
    const Bytes source(16 * 3, 0x40);
    Bytes destination(8 * 3, 0);
    EXPECT_TRUE(ConvertBgraToYuy2(source, 16, 4, 3, destination, 8));
}

// Runs a test once per YUY2 row set, skipping the sets this processor or build cannot run.
class Yuy2Variants : public ::testing::TestWithParam<Nv12Variant> {
  protected:
    void SetUp() override {
        rows_ = Yuy2RowsFor(GetParam());
        if (rows_ == nullptr) {
            GTEST_SKIP() << "the " << Nv12VariantName(GetParam())
                         << " rows are not available: this processor lacks the instruction set"
                            " or this build has no such rows";
        }
    }

    const Yuy2RowFunctions* rows_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Variants, Yuy2Variants, ::testing::ValuesIn(kNv12Variants),
                         Nv12VariantParamName);

// The SIMD sets alone, for the cases where the reference would only meet itself.
class Yuy2SimdRows : public Yuy2Variants {};

INSTANTIATE_TEST_SUITE_P(Variants, Yuy2SimdRows,
                         ::testing::Values(Nv12Variant::kSse2, Nv12Variant::kAvx2),
                         Nv12VariantParamName);

// Every width below two steps of the widest set, then whole steps with and without tails.
std::vector<std::uint32_t> WidthClasses() {
    std::vector<std::uint32_t> widths;
    for (std::uint32_t width = 2; width <= 80; width += 2)
        widths.push_back(width);
    for (std::uint32_t width :
         {126u, 128u, 130u, 254u, 256u, 258u, 510u, 512u, 514u, 640u, 1280u, 1920u})
        widths.push_back(width);
    return widths;
}

TEST_P(Yuy2Variants, EveryWidthClassGivesTheReferenceBytes) {
    for (std::uint32_t width : WidthClasses()) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        constexpr std::uint32_t kHeight = 3;
        const std::uint64_t sourceStride = std::uint64_t{width} * 4 + 12;
        const std::uint64_t destinationStride = std::uint64_t{width} * 2 + 6;
        // Exactly as long as validation allows, so that reading past it is caught by ASan.
        const Bytes source = RandomBytes(sourceStride * kHeight, width);
        Bytes expected(destinationStride * kHeight, 0xEE);
        Bytes actual(destinationStride * kHeight, 0xEE);
        ASSERT_TRUE(ConvertBgraToYuy2Reference(source, sourceStride, width, kHeight, expected,
                                               destinationStride));
        ASSERT_TRUE(ConvertBgraToYuy2With(*rows_, source, sourceStride, width, kHeight, actual,
                                          destinationStride));
        EXPECT_EQ(actual, expected);
    }
}

// Row r holds the colours r * 4096 .. r * 4096 + 4095 as (R << 16 | G << 8 | B): 4096 rows
// take every colour through the luma and every pair of neighbouring colours through the
// chroma; alpha varies so that it is seen to take no part.
TEST_P(Yuy2SimdRows, EveryColourGivesTheReferenceBytes) {
    constexpr std::uint32_t kWidth = 4096;
    Bytes bgra(4 * kWidth);
    Bytes expected(2 * kWidth);
    Bytes actual(2 * kWidth);
    for (std::uint32_t row = 0; row < 4096; ++row) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t colour = row * kWidth + x;
            bgra[4 * x] = static_cast<std::uint8_t>(colour);
            bgra[4 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
            bgra[4 * x + 2] = static_cast<std::uint8_t>(colour >> 16);
            bgra[4 * x + 3] = static_cast<std::uint8_t>(colour * 37 + row);
        }
        BgraToYuy2Row_C(bgra.data(), expected.data(), kWidth);
        rows_->row(bgra.data(), actual.data(), kWidth);
        const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
        ASSERT_TRUE(mismatch.first == expected.end())
            << "row " << row << ", byte " << (mismatch.first - expected.begin()) << ": "
            << int{*mismatch.second} << ", expected " << int{*mismatch.first};
    }
}

TEST_P(Yuy2Variants, RefusesAsTheReferenceDoes) {
    const Bytes source(16 * 2, 0x40);
    Bytes destination(8 * 2, 0xEE);
    EXPECT_FALSE(ConvertBgraToYuy2With(*rows_, source, 16, 3, 2, destination, 8));
    EXPECT_FALSE(ConvertBgraToYuy2With(*rows_, source, 16, 4, 2, destination, 7));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(),
                            [](std::uint8_t b) { return b == 0xEE; }));
}

constexpr std::uint8_t kSentinel = 0xA5;

// The rows of a strided picture, padding dropped; and whether all padding still holds the
// sentinel.
Bytes RowsOf(const Bytes& picture, std::uint64_t stride, std::uint64_t rowBytes,
             std::uint32_t rows) {
    Bytes bytes;
    for (std::uint64_t row = 0; row < rows; ++row) {
        const auto start = picture.begin() + static_cast<std::ptrdiff_t>(row * stride);
        bytes.insert(bytes.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return bytes;
}

bool PaddingUntouched(const Bytes& picture, std::uint64_t stride, std::uint64_t rowBytes) {
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (i % stride >= rowBytes && picture[i] != kSentinel)
            return false;
    }
    return true;
}

// One pass into a picture, a second picture at another stride and a copy: the pictures are
// the reference conversion, the copy the source, and nothing between rows is written; the
// second's and the copy's rows land at every alignment, so that streaming and ordinary
// stores both run for each, and the picture's rows at a vector boundary and off one.
TEST_P(Yuy2Variants, PassGivesPicturesAndCopyAndTouchesNothingElse) {
    // From a 64-byte boundary, so that +0 with rows a whole number of vectors apart takes
    // the streaming stores.
    const auto fromBoundary = [](Bytes& storage, std::size_t offset, std::size_t length) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        return std::span(storage).subspan((64 - address % 64) % 64 + offset, length);
    };
    const auto alignedStride = [](std::uint64_t rowBytes) { return (rowBytes + 63) / 64 * 64; };
    for (std::uint32_t width : WidthClasses()) {
        // No second picture, one at a stride of its own, and one on a 64-byte boundary with
        // rows a whole number of vectors apart, which takes the streaming stores.
        for (const int secondKind : {-1, 2, 0}) {
            for (const std::size_t copyOffset : {std::size_t{0}, std::size_t{4}}) {
                // The picture on a boundary, as a sample's buffer is, beside an aligned copy
                // and no second picture or an unaligned one; elsewhere at a stride of its own.
                const bool pictureAligned = copyOffset == 0 && secondKind != 0;
                const bool withSecond = secondKind >= 0;
                const bool secondAligned = secondKind == 0;
                SCOPED_TRACE(::testing::Message()
                             << "width " << width << ", copy at +" << copyOffset
                             << (pictureAligned ? ", picture on a boundary" : "")
                             << (withSecond ? ", second" : "")
                             << (secondAligned ? " on a boundary" : ""));
                constexpr std::uint32_t kHeight = 3;
                const std::uint64_t sourceStride = std::uint64_t{width} * 4 + (width % 4) * 16;
                const std::uint64_t stride =
                    pictureAligned ? alignedStride(width * 2ull) : std::uint64_t{width} * 2 + 6;
                const std::uint64_t secondStride =
                    secondAligned ? alignedStride(width * 2ull) : std::uint64_t{width} * 2 + 2;
                const Bytes source = RandomBytes(sourceStride * kHeight, width + 1);
                Bytes expected(stride * kHeight, kSentinel);
                ASSERT_TRUE(ConvertBgraToYuy2Reference(source, sourceStride, width, kHeight,
                                                       expected, stride));
                Bytes pictureStorage(stride * kHeight + 64, kSentinel);
                const std::span<std::uint8_t> pictureSpan =
                    fromBoundary(pictureStorage, pictureAligned ? 0 : 2, stride * kHeight);
                Bytes secondStorage(secondStride * kHeight + 72, kSentinel);
                const std::span<std::uint8_t> secondSpan =
                    fromBoundary(secondStorage, secondAligned ? 0 : 8, secondStride * kHeight);
                Bytes copyStorage(sourceStride * kHeight + copyOffset + 64, kSentinel);
                const std::span<std::uint8_t> copy =
                    fromBoundary(copyStorage, copyOffset, sourceStride * kHeight);
                Yuy2PassTargets targets{pictureSpan, stride, {}, 0, copy};
                if (withSecond) {
                    targets.second = secondSpan;
                    targets.secondStride = secondStride;
                }
                ASSERT_TRUE(ConvertBgraToYuy2PassWith(*rows_, source, sourceStride, width, kHeight,
                                                      targets));
                EXPECT_EQ(Bytes(pictureSpan.begin(), pictureSpan.end()), expected);
                const Bytes second(secondSpan.begin(), secondSpan.end());
                if (withSecond) {
                    EXPECT_EQ(RowsOf(second, secondStride, width * 2, kHeight),
                              RowsOf(expected, stride, width * 2, kHeight));
                    EXPECT_TRUE(PaddingUntouched(second, secondStride, width * 2));
                } else {
                    EXPECT_TRUE(PaddingUntouched(second, secondStride, 0));
                }
                const Bytes copied(copy.begin(), copy.end());
                EXPECT_EQ(RowsOf(copied, sourceStride, width * 4, kHeight),
                          RowsOf(source, sourceStride, width * 4, kHeight));
                EXPECT_TRUE(PaddingUntouched(copied, sourceStride, width * 4));
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST_P(Yuy2Variants, PassRefusesShortTargetsAndWritesNothing) {
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 4;
    const Bytes source = RandomBytes(4 * kWidth * kHeight, 3);
    const std::size_t picture = 2 * kWidth * kHeight;
    struct Case {
        const char* what;
        std::size_t destination;
        std::size_t second;
        std::uint64_t secondStride;
        std::size_t copy;
    };
    const Case cases[] = {
        {"short picture", picture - 1, 0, 0, 0},
        {"short second picture", picture, picture - 1, 2 * kWidth, 0},
        {"second stride below a row", picture, picture, 2 * kWidth - 1, 0},
        {"short copy", picture, 0, 0, source.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes destination(c.destination, kSentinel);
        Bytes second(c.second, kSentinel);
        Bytes copy(c.copy, kSentinel);
        EXPECT_FALSE(
            ConvertBgraToYuy2PassWith(*rows_, source, 4 * kWidth, kWidth, kHeight,
                                      {destination, 2 * kWidth, second, c.secondStride, copy}));
        for (const Bytes* bytes : {&destination, &second, &copy}) {
            EXPECT_TRUE(std::all_of(bytes->begin(), bytes->end(),
                                    [](std::uint8_t b) { return b == kSentinel; }));
        }
    }
}

// A writer flips source bytes throughout; each pass must still convert exactly what it
// copied, and both pictures must agree. The pass is what reads the channel; the plain
// conversion only ever reads the camera's own copies.
TEST_P(Yuy2Variants, PicturesAreTheConversionOfTheCopyWhileTheSourceChanges) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer races with the pass by design";
#endif
    constexpr std::uint32_t kWidth = 202;  // whole vectors and a tail for every set
    constexpr std::uint32_t kHeight = 32;
    constexpr std::uint64_t kStride = 4 * kWidth;
    Bytes source = RandomBytes(kStride * kHeight, 9);
    const std::size_t picture = 2 * kWidth * kHeight;
    const testing::SourceRewriter rewriter(source);
    Bytes copy(source.size());
    Bytes destination(picture);
    Bytes second(picture);
    Bytes expected(picture);
    bool consistent = true;
    for (int pass = 0; pass < 300 && consistent; ++pass) {
        ASSERT_TRUE(ConvertBgraToYuy2PassWith(*rows_, source, kStride, kWidth, kHeight,
                                              {destination, 2 * kWidth, second, 2 * kWidth, copy}));
        ASSERT_TRUE(
            ConvertBgraToYuy2Reference(copy, kStride, kWidth, kHeight, expected, 2 * kWidth));
        consistent = destination == expected && second == expected;
    }
    EXPECT_TRUE(consistent);
}

}  // namespace
}  // namespace velmora::kest::camera
