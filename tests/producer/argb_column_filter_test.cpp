// Every column filter variant gives the reference's bytes on the same rows and taps, in each
// layout the SDK reads, and never reads past a row's last byte.
#include "producer/argb_column_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace velmora::kest::camera {
namespace {

struct Variant {
    const char* name;
    ArgbColumnFilterFunction function;
};

std::vector<Variant> SimdVariants() {
    std::vector<Variant> variants;
    if (const ArgbColumnFilterFunction ssse3 = ArgbColumnFilterSsse3())
        variants.push_back({"SSSE3", ssse3});
    return variants;
}

struct Layout {
    const char* name;
    int pixelBytes;
    int order[4];
};

// The SDK's packed formats as the scaler hands them over.
constexpr Layout kLayouts[] = {{"BGRA", 4, {0, 1, 2, 3}},
                               {"RGBA", 4, {2, 1, 0, 3}},
                               {"BGR24", 3, {0, 1, 2, -1}},
                               {"RGB24", 3, {2, 1, 0, -1}}};

ColumnSource SourceOf(const Layout& layout, const std::uint8_t* pixels, int width) {
    ColumnSource source;
    source.pixels = pixels;
    source.width = width;
    source.pixelBytes = layout.pixelBytes;
    std::copy(std::begin(layout.order), std::end(layout.order), source.order);
    return source;
}

// Output widths around the four-pixel step, enlarging and shrinking, with every weight pair
// from (128, 0) to (0, 128), extreme bytes among random ones, and taps up to the row's last
// pair. Each row ends where its allocation does, so that AddressSanitizer sees a read past it.
TEST(ArgbColumnFilterTest, EveryVariantMatchesTheReferenceByteForByte) {
    const std::vector<Variant> variants = SimdVariants();
    if (variants.empty())
        GTEST_SKIP() << "this processor or build has no SIMD column filter";
    std::mt19937 random(33);
    struct Case {
        int width, outWidth;
    };
    const Case cases[] = {{2, 1}, {2, 3}, {3, 4}, {5, 7}, {640, 1920}, {1920, 1441}, {1000, 999}};
    for (const Layout& layout : kLayouts) {
        for (const Case& c : cases) {
            const std::size_t rowBytes = std::size_t(c.width) * layout.pixelBytes;
            const auto row = std::make_unique<std::uint8_t[]>(rowBytes);
            for (std::size_t i = 0; i < rowBytes; ++i)
                row[i] = i % 7 == 0 ? 255 : i % 11 == 0 ? 0 : static_cast<std::uint8_t>(random());
            std::vector<std::int32_t> left(c.outWidth);
            for (int x = 0; x < c.outWidth; ++x)
                left[x] = static_cast<std::int32_t>(random() % std::uint32_t(c.width - 1));
            std::sort(left.begin(), left.end());
            left.back() = c.width - 2;
            std::vector<std::uint8_t> weights(2 * std::size_t(c.outWidth));
            for (int x = 0; x < c.outWidth; ++x) {
                const int fraction = x % 129;
                weights[2 * x] = static_cast<std::uint8_t>(128 - fraction);
                weights[2 * x + 1] = static_cast<std::uint8_t>(fraction);
            }
            const ColumnSource source = SourceOf(layout, row.get(), c.width);
            const ArgbColumnTaps taps{left.data(), weights.data()};
            std::vector<std::uint8_t> expected(std::size_t(c.outWidth) * 4);
            ArgbColumnFilter_C(source, taps, expected.data(), c.outWidth);
            for (const Variant& variant : variants) {
                std::vector<std::uint8_t> got(expected.size(), 0xA5);
                variant.function(source, taps, got.data(), c.outWidth);
                EXPECT_EQ(got, expected)
                    << variant.name << " " << layout.name << " " << c.width << " -> " << c.outWidth;
            }
        }
    }
}

// A flat row of any byte stays exactly that byte at every weight pair, and the bytes land in
// BGRA order with an opaque alpha where the source has none.
TEST(ArgbColumnFilterTest, FlatRowsStayExactAtEveryWeightInBgraOrder) {
    std::vector<Variant> variants = SimdVariants();
    variants.push_back({"C", ArgbColumnFilter_C});
    std::vector<std::int32_t> left(129, 0);
    std::vector<std::uint8_t> weights(2 * 129);
    for (int f = 0; f <= 128; ++f) {
        weights[2 * f] = static_cast<std::uint8_t>(128 - f);
        weights[2 * f + 1] = static_cast<std::uint8_t>(f);
    }
    const ArgbColumnTaps taps{left.data(), weights.data()};
    for (const Layout& layout : kLayouts) {
        for (int level = 0; level < 256; level += 5) {
            // Blue is the level, green 1, red 2 and alpha 3 from it.
            std::vector<std::uint8_t> pixels(8);
            const std::uint8_t bgra[4] = {
                static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level ^ 1),
                static_cast<std::uint8_t>(level ^ 2), static_cast<std::uint8_t>(level ^ 3)};
            for (int pixel = 0; pixel < 2; ++pixel)
                for (int byte = 0; byte < 4; ++byte)
                    if (layout.order[byte] >= 0)
                        pixels[pixel * layout.pixelBytes + layout.order[byte]] = bgra[byte];
            const ColumnSource source = SourceOf(layout, pixels.data(), 8 / layout.pixelBytes);
            for (const Variant& variant : variants) {
                std::vector<std::uint8_t> got(129 * 4);
                variant.function(source, taps, got.data(), 129);
                for (std::size_t i = 0; i < got.size(); ++i) {
                    const int expected = layout.order[i % 4] < 0 ? 255 : bgra[i % 4];
                    ASSERT_EQ(got[i], expected)
                        << variant.name << " " << layout.name << " weight " << i / 4;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmora::kest::camera
