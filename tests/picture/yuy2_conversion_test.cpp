// BGRA to YUY2: known values, the bytes beyond each row left alone, refusals, a model of the
// formulas over a random picture, and every row set against the reference at every width
// class (within one vector, across whole vectors and chunks, and with a tail).
#include "picture/yuy2_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/picture/nv12_variant_fixture.h"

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

class Yuy2Variants : public Nv12VariantTest {};

INSTANTIATE_TEST_SUITE_P(Variants, Yuy2Variants, ::testing::ValuesIn(kNv12Variants),
                         Nv12VariantParamName);

TEST_P(Yuy2Variants, EveryWidthClassGivesTheReferenceBytes) {
    std::vector<std::uint32_t> widths;
    for (std::uint32_t width = 2; width <= 80; width += 2)
        widths.push_back(width);
    for (std::uint32_t width :
         {126u, 128u, 130u, 254u, 256u, 258u, 510u, 512u, 514u, 640u, 1280u, 1920u})
        widths.push_back(width);
    for (std::uint32_t width : widths) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        constexpr std::uint32_t kHeight = 3;
        const std::uint64_t sourceStride = std::uint64_t{width} * 4 + 12;
        const std::uint64_t destinationStride = std::uint64_t{width} * 2 + 6;
        const Bytes source = RandomBytes(sourceStride * kHeight, width);
        Bytes expected(destinationStride * kHeight, 0xEE);
        Bytes actual(destinationStride * kHeight, 0xEE);
        ASSERT_TRUE(ConvertBgraToYuy2Reference(source, sourceStride, width, kHeight, expected,
                                               destinationStride));
        ASSERT_TRUE(ConvertBgraToYuy2With(*rows, source, sourceStride, width, kHeight, actual,
                                          destinationStride));
        EXPECT_EQ(actual, expected);
    }
}

TEST_P(Yuy2Variants, RefusesAsTheReferenceDoes) {
    const Bytes source(16 * 2, 0x40);
    Bytes destination(8 * 2, 0xEE);
    EXPECT_FALSE(ConvertBgraToYuy2With(*rows, source, 16, 3, 2, destination, 8));
    EXPECT_FALSE(ConvertBgraToYuy2With(*rows, source, 16, 4, 2, destination, 7));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(),
                            [](std::uint8_t b) { return b == 0xEE; }));
}

}  // namespace
}  // namespace velmora::kest::camera
