// Every column filter variant gives the reference's bytes on the same rows and taps.
#include "producer/argb_column_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace velmora::kest::camera {
namespace {

struct Variant {
    const char* name;
    ArgbColumnFilterFunction function;
};

std::vector<Variant> AvailableVariants() {
    std::vector<Variant> variants;
    if (const ArgbColumnFilterFunction ssse3 = ArgbColumnFilterSsse3())
        variants.push_back({"SSSE3", ssse3});
    return variants;
}

// Output widths around the four-pixel step, enlarging and shrinking, with every weight pair
// from (128, 0) to (0, 128) and extreme bytes among random ones.
TEST(ArgbColumnFilterTest, EveryVariantMatchesTheReferenceByteForByte) {
    const std::vector<Variant> variants = AvailableVariants();
    if (variants.empty())
        GTEST_SKIP() << "this processor or build has no SIMD column filter";
    std::mt19937 random(33);
    struct Case {
        int width, outWidth;
    };
    const Case cases[] = {{2, 1}, {2, 3}, {3, 4}, {5, 7}, {640, 1920}, {1920, 1441}, {1000, 999}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> source(std::size_t(c.width) * 4);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = i % 7 == 0 ? 255 : i % 11 == 0 ? 0 : static_cast<std::uint8_t>(random());
        std::vector<std::int32_t> left(c.outWidth);
        std::vector<std::uint8_t> weights(2 * std::size_t(c.outWidth));
        for (int x = 0; x < c.outWidth; ++x) {
            left[x] = static_cast<std::int32_t>(random() % std::uint32_t(c.width - 1));
            const int fraction = x % 129;
            weights[2 * x] = static_cast<std::uint8_t>(128 - fraction);
            weights[2 * x + 1] = static_cast<std::uint8_t>(fraction);
        }
        const ArgbColumnTaps taps{left.data(), weights.data()};
        std::vector<std::uint8_t> expected(std::size_t(c.outWidth) * 4);
        ArgbColumnFilter_C(source.data(), taps, expected.data(), c.outWidth);
        for (const Variant& variant : variants) {
            std::vector<std::uint8_t> got(expected.size(), 0xA5);
            variant.function(source.data(), taps, got.data(), c.outWidth);
            EXPECT_EQ(got, expected) << variant.name << " " << c.width << " -> " << c.outWidth;
        }
    }
}

// The reference keeps a flat row of any byte exactly, at every weight pair.
TEST(ArgbColumnFilterTest, FlatRowsStayExactAtEveryWeight) {
    std::vector<Variant> variants = AvailableVariants();
    variants.push_back({"C", ArgbColumnFilter_C});
    std::vector<std::int32_t> left(129, 0);
    std::vector<std::uint8_t> weights(2 * 129);
    for (int f = 0; f <= 128; ++f) {
        weights[2 * f] = static_cast<std::uint8_t>(128 - f);
        weights[2 * f + 1] = static_cast<std::uint8_t>(f);
    }
    const ArgbColumnTaps taps{left.data(), weights.data()};
    for (int level = 0; level < 256; ++level) {
        const std::vector<std::uint8_t> source(8, static_cast<std::uint8_t>(level));
        for (const Variant& variant : variants) {
            std::vector<std::uint8_t> got(129 * 4);
            variant.function(source.data(), taps, got.data(), 129);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], level) << variant.name << " weight " << i / 4;
        }
    }
}

}  // namespace
}  // namespace velmora::kest::camera
