// BGRA to NV12: known values and bytes that must stay untouched for every row set, refusals,
// the choice of set, and a per-pixel model of the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "picture/nv12_conversion.h"
#include "picture/nv12_rows.h"
#include "tests/picture/nv12_variant_fixture.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The members stand in the order of a BGRA pixel's bytes, so a brace list starts with blue: {0, 0,
// 255} is red and {255, 0, 0} is blue.
struct Bgr {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
};

// Outputs lie in 16..240, so a write into these is always visible.
constexpr std::uint8_t kSentinels[] = {0x00, 0xFF};

// The stride must be at least 4 * width, or the rows would overlap. Padding behind each row keeps
// 0x5A, while alpha is 0xFF throughout.
Bytes UniformPicture(Bgr colour, std::uint32_t width, std::uint32_t height, std::uint64_t stride) {
    Bytes picture(stride * height, 0x5A);
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = &picture[r * stride + 4 * x];
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = 0xFF;
        }
    }
    return picture;
}

// The examples run through every row set; widths reach past two whole vectors of the
// widest set and end in a tail, so both the SIMD and the tail code produce them.
class Nv12Examples : public Nv12VariantTest {};

// A set that cannot run here still gets its instance, which the fixture's SetUp then skips.
INSTANTIATE_TEST_SUITE_P(Variants, Nv12Examples, ::testing::ValuesIn(kNv12Variants),
                         Nv12VariantParamName);

// The first pixel has B 10, G 20, R 30: (4064 * 10 + 40254 * 20 + 11966 * 30 + 1081344) / 65536 is
// 34.9, cut to 34 = 0x22. The channel means over the block are 55, 65 and 75, which give Cb 123 =
// 0x7B and Cr 133 = 0x85.
TEST(ConvertBgraToNv12, TwoByTwoPicture) {
    const Bytes source = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    Bytes destination(6, 0);
    ASSERT_TRUE(ConvertBgraToNv12(source, 8, 2, 2, destination, 2));
    EXPECT_EQ(destination, (Bytes{0x22, 0x3C, 0x56, 0x70, 0x7B, 0x85}));
}

TEST_P(Nv12Examples, TwoByTwoPictureRepeatedAcrossTheRow) {
    // The 2x2 example side by side 35 times: every block gives the example's bytes.
    constexpr std::uint32_t kBlocks = 35;
    const std::uint8_t top[] = {10, 20, 30, 255, 40, 50, 60, 255};
    const std::uint8_t bottom[] = {70, 80, 90, 255, 100, 110, 120, 255};
    Bytes source;
    // Writes the upper row in full before the lower one, so the source is two tightly packed rows
    // of 280 bytes.
    for (const auto* row : {top, bottom}) {
        for (std::uint32_t block = 0; block < kBlocks; ++block) {
            source.insert(source.end(), row, row + 8);
        }
    }
    constexpr std::uint32_t kWidth = 2 * kBlocks;
    Bytes destination(Nv12BufferSize(kWidth, 2, kWidth), 0);
    ASSERT_TRUE(ConvertBgraToNv12With(*rows_, source, kWidth * 4, kWidth, 2, destination, kWidth));
    Bytes expected;
    // The three patterns are, in the order of the planes, the upper luma row, the lower luma row
    // and the one Cb/Cr row, each 70 bytes long. Together they fill the 210 bytes of the
    // destination.
    for (const Bytes& pattern : {Bytes{0x22, 0x3C}, Bytes{0x56, 0x70}, Bytes{0x7B, 0x85}}) {
        for (std::uint32_t block = 0; block < kBlocks; ++block) {
            expected.insert(expected.end(), pattern.begin(), pattern.end());
        }
    }
    EXPECT_EQ(destination, expected);
}

// The mean of four equal pixels is the pixel itself, so one Y, Cb and Cr describe the whole
// converted picture.
struct UniformCase {
    const char* name;
    Bgr colour;
    std::uint8_t y;
    std::uint8_t cb;
    std::uint8_t cr;
};

TEST_P(Nv12Examples, UniformColours) {
    // Values are cut, not rounded, after the constant is added. White has Y (56284 * 255 +
    // 1081344) / 65536 = 235.5, so 235; red has Cr (28782 * 255 + 8421376) / 65536 = 240.5, so
    // 240.
    const UniformCase cases[] = {
        {"black", {0, 0, 0}, 16, 128, 128},  {"white", {255, 255, 255}, 235, 128, 128},
        {"red", {0, 0, 255}, 63, 102, 240},  {"green", {0, 255, 0}, 173, 42, 26},
        {"blue", {255, 0, 0}, 32, 240, 118},
    };
    constexpr std::uint32_t kWidth = 70;
    constexpr std::uint32_t kHeight = 4;
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes source = UniformPicture(c.colour, kWidth, kHeight, kWidth * 4);
        Bytes destination(Nv12BufferSize(kWidth, kHeight, kWidth), 0);
        ASSERT_TRUE(ConvertBgraToNv12With(*rows_, source, kWidth * 4, kWidth, kHeight, destination,
                                          kWidth));
        Bytes expected(kWidth * kHeight, c.y);
        // One Cb/Cr pair per 2x2 block: 70 pairs, or 140 bytes, behind 280 bytes of luma, which
        // makes the 420 bytes of the destination.
        for (std::uint32_t i = 0; i < kWidth * kHeight / 4; ++i) {
            expected.push_back(c.cb);
            expected.push_back(c.cr);
        }
        EXPECT_EQ(destination, expected);
    }
}

// Lengths are kept apart from strides so that a case can offer fewer bytes than its stride and
// height call for. Strides and lengths are in bytes.
struct RefusalCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t sourceStride;
    std::size_t sourceLength;
    std::uint64_t destinationStride;
    std::size_t destinationLength;
};

// Cuts both buffers down to the lengths of the case. Those must not exceed the vectors' own sizes,
// as first() has no defined result beyond them; the test's vectors hold 80 and 40 bytes.
bool Convert(const Bytes& source, Bytes& destination, const RefusalCase& c) {
    return ConvertBgraToNv12(std::span(source).first(c.sourceLength), c.sourceStride, c.width,
                             c.height, std::span(destination).first(c.destinationLength),
                             c.destinationStride);
}

TEST(ConvertBgraToNv12, RefusedArgumentsWriteNothing) {
    // A 4x4 picture, source rows of 20 bytes for 16 bytes of pixels, NV12 rows of 6 bytes;
    // each case breaks exactly one rule of it.
    const RefusalCase accepted = {"accepted", 4, 4, 20, 80, 6, 36};
    // The lengths of the accepted case are exact: 4 * 20 = 80 and (4 + 2) * 6 = 36. A source of 79
    // bytes still holds all the pixels, yet must be refused. The last two cases use height 2 so
    // that their products come to 2^64 and 3 * 6148914691236517206 = 2^64 + 2, which as 0 and 2
    // would fit the buffers.
    const RefusalCase refused[] = {
        {"odd width", 3, 4, 20, 80, 6, 36},
        {"odd height", 4, 3, 20, 80, 6, 36},
        {"width 0", 0, 4, 20, 80, 6, 36},
        {"height 0", 4, 0, 20, 80, 6, 36},
        {"source stride below width * 4", 4, 4, 15, 80, 6, 36},
        {"source short by one byte of the last row's padding", 4, 4, 20, 79, 6, 36},
        {"destination stride below width", 4, 4, 20, 80, 3, 36},
        {"destination one byte short", 4, 4, 20, 80, 6, 35},
        // Products that wrap in 64 bits must not pass for small ones.
        {"height * source stride wraps to 0", 4, 2, std::uint64_t{1} << 63, 80, 6, 36},
        {"destination size wraps to 2", 4, 2, 20, 80, 6148914691236517206u, 36},
    };
    const Bytes source = RandomBytes(80, 1);
    // A stray write that happens to equal one sentinel differs from the other, so the two rounds
    // together show it.
    for (std::uint8_t sentinel : kSentinels) {
        SCOPED_TRACE(::testing::Message() << "sentinel " << int{sentinel});
        Bytes written(40, sentinel);
        // The unbroken case has to succeed and write first. Without that, the refusals below could
        // come from something all the cases share.
        ASSERT_TRUE(Convert(source, written, accepted));
        ASSERT_NE(written, Bytes(40, sentinel));
        for (const RefusalCase& c : refused) {
            SCOPED_TRACE(c.name);
            Bytes destination(40, sentinel);
            EXPECT_FALSE(Convert(source, destination, c));
            EXPECT_EQ(destination, Bytes(40, sentinel));
        }
    }
}

TEST_P(Nv12Examples, BytesOutsideThePlanesStayUntouched) {
    constexpr std::uint32_t kWidth = 70;
    constexpr std::uint32_t kHeight = 4;
    constexpr std::uint64_t kSourceStride = kWidth * 4 + 8;
    constexpr std::uint64_t kStride = kWidth + 5;
    constexpr std::size_t kTrailing = 7;
    const std::size_t planes = Nv12BufferSize(kWidth, kHeight, kStride);
    const Bytes source = RandomBytes(kSourceStride * kHeight, 2);
    for (std::uint8_t sentinel : kSentinels) {
        SCOPED_TRACE(::testing::Message() << "sentinel " << int{sentinel});
        Bytes destination(planes + kTrailing, sentinel);
        ASSERT_TRUE(ConvertBgraToNv12With(*rows_, source, kSourceStride, kWidth, kHeight,
                                          destination, kStride));
        // Four luma rows and two chroma rows lie one stride of 75 bytes apart, 70 of them picture
        // and 5 padding.
        for (std::uint64_t row = 0; row < kHeight + kHeight / 2; ++row) {
            for (std::uint64_t x = 0; x < kStride; ++x) {
                const std::uint8_t value = destination[row * kStride + x];
                if (x < kWidth) {
                    // Converted bytes cannot be 0x00 or 0xFF, so a byte that still equals the
                    // sentinel was left out by the conversion.
                    EXPECT_NE(value, sentinel) << "row " << row << " byte " << x;
                } else {
                    EXPECT_EQ(value, sentinel) << "row " << row << " byte " << x;
                }
            }
        }
        for (std::size_t i = planes; i < destination.size(); ++i) {
            EXPECT_EQ(destination[i], sentinel) << "byte " << i << " after the chroma plane";
        }
    }
}

TEST_P(Nv12Examples, AlphaHasNoEffect) {
    constexpr std::uint32_t kWidth = 70;
    constexpr std::uint32_t kHeight = 6;
    constexpr std::uint64_t kStride = kWidth * 4;
    const Bytes picture = RandomBytes(kStride * kHeight, 3);
    const Bytes alphas = RandomBytes(kWidth * kHeight, 4);
    // Sets every fourth byte from alphaOf and leaves the colours as they are, so the results can
    // differ through alpha alone.
    auto convertWithAlpha = [&](auto alphaOf) {
        Bytes source = picture;
        for (std::size_t pixel = 0; pixel < kWidth * kHeight; ++pixel) {
            source[4 * pixel + 3] = alphaOf(pixel);
        }
        Bytes destination(Nv12BufferSize(kWidth, kHeight, kWidth), 0);
        // A fatal ASSERT_TRUE does not compile in a function that returns a value, so this check
        // is an EXPECT_TRUE.
        EXPECT_TRUE(
            ConvertBgraToNv12With(*rows_, source, kStride, kWidth, kHeight, destination, kWidth));
        return destination;
    };
    const Bytes opaque = convertWithAlpha([](std::size_t) { return std::uint8_t{0xFF}; });
    EXPECT_EQ(convertWithAlpha([](std::size_t) { return std::uint8_t{0}; }), opaque);
    EXPECT_EQ(convertWithAlpha([&](std::size_t pixel) { return alphas[pixel]; }), opaque);
}

TEST(SelectedNv12Rows, IsTheFastestSetThisProcessorRuns) {
    const Nv12RowFunctions* fastest = nullptr;
    // The last available set wins, so the expected answer depends on kNv12Variants running from
    // the slowest set to the fastest. A new set has to be listed at its place in that order.
    for (Nv12Variant variant : kNv12Variants) {
        if (const Nv12RowFunctions* rows = Nv12RowsFor(variant)) {
            fastest = rows;
        }
    }
    EXPECT_EQ(Nv12RowsFor(Nv12Variant::kReference), &kReferenceNv12Rows);
    EXPECT_EQ(&SelectedNv12Rows(), fastest);
}

// The formulas written out per pixel, sharing nothing with the row functions.
Bytes ModelNv12(const Bytes& source, std::uint64_t sourceStride, std::uint32_t width,
                std::uint32_t height, Bytes destination, std::uint64_t stride) {
    // Returns a signed 64-bit value because the chroma formulas subtract; unsigned operands would
    // wrap below zero. Channel 0 is blue, 1 green, 2 red.
    auto channel = [&](std::uint64_t r, std::uint64_t x, int c) -> std::int64_t {
        return source[r * sourceStride + 4 * x + c];
    };
    for (std::uint64_t r = 0; r < height; ++r) {
        for (std::uint64_t x = 0; x < width; ++x) {
            // No term is negative, so the division rounds down. The constant is 16.5 * 65536:
            // black gives 16, and the half turns the cut into rounding of the weighted sum.
            std::int64_t y = (4064 * channel(r, x, 0) + 40254 * channel(r, x, 1) +
                              11966 * channel(r, x, 2) + 1081344) /
                             65536;
            destination[r * stride + x] = static_cast<std::uint8_t>(std::min<std::int64_t>(y, 255));
        }
    }
    const std::uint64_t chromaStart = std::uint64_t{height} * stride;
    for (std::uint64_t r = 0; r < height; r += 2) {
        // Each step reads column x + 1 and row r + 1, so width and height must be even.
        for (std::uint64_t x = 0; x < width; x += 2) {
            std::int64_t mean[3];
            for (int c = 0; c < 3; ++c) {
                // The mean is cut to a whole number before it is weighted. Bytes 1, 1, 1 and 0
                // have mean 0, not 0.75; weighting the sum first could give another result.
                mean[c] = (channel(r, x, c) + channel(r, x + 1, c) + channel(r + 1, x, c) +
                           channel(r + 1, x + 1, c)) /
                          4;
            }
            const std::int64_t b = mean[0], g = mean[1], red = mean[2];
            // Floor division by 2^16 is the arithmetic shift, also for negative sums.
            auto floorShift = [](std::int64_t v) {
                // Takes off the non-negative remainder first, so the division is exact. For v = -1
                // the remainder is 65535 and the result -1, where plain division would give 0.
                return (v - ((v % 65536 + 65536) % 65536)) / 65536;
            };
            // The constant is 128.5 * 65536. The Cb weights add up to 0 and the Cr weights to -3,
            // so for white Cr loses 765 before the division and both still come to 128.
            std::int64_t cb = floorShift(28782 * b - 22187 * g - 6595 * red + 8421376);
            std::int64_t cr = floorShift(28782 * red - 26146 * g - 2639 * b + 8421376);
            // A block is two pixels wide and takes two bytes, so x is also the byte offset in the
            // chroma row: Cb at even offsets, Cr right after.
            const std::uint64_t at = chromaStart + (r / 2) * stride + x;
            destination[at] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(cb, 0, 255));
            destination[at + 1] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(cr, 0, 255));
        }
    }
    // The destination came in by value, so the caller's buffer is unchanged and bytes outside the
    // planes return as they were passed in.
    return destination;
}

struct PictureShape {
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t sourceStride;
    std::uint64_t destinationStride;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PictureShape.
void PrintTo(const PictureShape& shape, std::ostream* out) {
    *out << shape.width << "x" << shape.height << ", strides " << shape.sourceStride << " and "
         << shape.destinationStride;
}

class ConvertBgraToNv12Model : public ::testing::TestWithParam<PictureShape> {};

TEST_P(ConvertBgraToNv12Model, RandomPictureMatchesThePerPixelFormulas) {
    const PictureShape shape = GetParam();
    const Bytes source = RandomBytes(shape.sourceStride * shape.height, shape.width);
    // The three extra bytes and the row padding stay 0x00 in the model's result. Comparing whole
    // buffers therefore also catches writes outside the planes.
    const Bytes blank(Nv12BufferSize(shape.width, shape.height, shape.destinationStride) + 3, 0x00);
    const Bytes expected = ModelNv12(source, shape.sourceStride, shape.width, shape.height, blank,
                                     shape.destinationStride);

    Bytes converted = blank;
    ASSERT_TRUE(ConvertBgraToNv12(source, shape.sourceStride, shape.width, shape.height, converted,
                                  shape.destinationStride));
    EXPECT_TRUE(converted == expected) << "ConvertBgraToNv12 differs from the formulas";

    // The reference rows get their own check against the model because other tests take their
    // output as the expected one.
    Bytes reference = blank;
    ASSERT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, source, shape.sourceStride, shape.width,
                                      shape.height, reference, shape.destinationStride));
    EXPECT_TRUE(reference == expected) << "the reference rows differ from the formulas";
}

// The shapes mix tight rows (2x2 and 1920x1080) with padded ones: 6x4 has 24 bytes of pixels in a
// source stride of 36 and 6 output bytes in a stride of 11.
INSTANTIATE_TEST_SUITE_P(Shapes, ConvertBgraToNv12Model,
                         ::testing::Values(PictureShape{2, 2, 8, 2}, PictureShape{6, 4, 36, 11},
                                           PictureShape{38, 14, 160, 40},
                                           PictureShape{1920, 1080, 7680, 1920}),
                         [](const ::testing::TestParamInfo<PictureShape>& info) {
                             // Test names must be unique within the suite, and strides are not
                             // part of this one, so two shapes of equal size would clash.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace velmora::kest::camera
