// Every column filter variant gives the reference's bytes on the same rows and taps, in each
// layout the SDK reads, and never reads past a row's last byte.
#include "producer/argb_column_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "producer/argb_bilinear_scale.h"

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

// A row of `bytes` random bytes, extremes among them, alone in its allocation so that
// AddressSanitizer sees a read past its end.
std::unique_ptr<std::uint8_t[]> RandomRow(std::size_t bytes, std::mt19937& random) {
    auto row = std::make_unique<std::uint8_t[]>(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        row[i] = i % 7 == 0 ? 255 : i % 11 == 0 ? 0 : static_cast<std::uint8_t>(random());
    return row;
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
            const auto row = RandomRow(std::size_t(c.width) * layout.pixelBytes, random);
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

// The scaler's own taps, with their period where one is found: ratios whose period of output
// pixels divides twelve repeat (1280 or 640 to 1920, 1920 to 3840), others do not, a tap
// changed in the middle ends the period before it, and a period whose four pixels reach past
// 16 bytes (5 to 6 in BGRA, any shrink) is not planned. Where a period is found the SIMD rows
// give the reference's bytes with it, up to the row's last byte and no further.
TEST(ArgbColumnFilterTest, PeriodicTapsGiveTheReferencesBytes) {
    const std::vector<Variant> variants = SimdVariants();
    if (variants.empty())
        GTEST_SKIP() << "this processor or build has no SIMD column filter";
    std::mt19937 random(36);
    struct Case {
        int width, outWidth;
        int changedTap;         // -1: the scaler's taps as they are
        int periodicUpToBytes;  // the pixel bytes up to which a group's pixels fit one load
    };
    const Case cases[] = {{1280, 1920, -1, 4}, {640, 1920, -1, 4},    {960, 1920, -1, 4},
                          {1920, 3840, -1, 4}, {160, 1920, -1, 4},    {1440, 1920, -1, 4},
                          {1600, 1920, -1, 3}, {1280, 1920, 1000, 4}, {1280, 1917, -1, 0},
                          {1000, 1919, -1, 0}, {1920, 1280, -1, 0},   {16, 40, -1, 0}};
    for (const Layout& layout : kLayouts) {
        for (const Case& c : cases) {
            const auto row = RandomRow(std::size_t(c.width) * layout.pixelBytes, random);
            std::vector<std::int32_t> left(c.outWidth);
            std::vector<std::uint8_t> weights(2 * std::size_t(c.outWidth));
            PlaceArgbColumnTaps(c.width, c.outWidth, left.data(), weights.data());
            if (c.changedTap >= 0) {
                weights[2 * c.changedTap] = 100;
                weights[2 * c.changedTap + 1] = 28;
            }
            const ColumnSource source = SourceOf(layout, row.get(), c.width);
            PeriodicColumns period;
            const bool found =
                PlanPeriodicColumns(source, {left.data(), weights.data()}, c.outWidth, period);
            const std::string name = std::string(layout.name) + " " + std::to_string(c.width) +
                                     " -> " + std::to_string(c.outWidth);
            ASSERT_EQ(found, layout.pixelBytes <= c.periodicUpToBytes) << name;
            if (!found)
                continue;
            if (c.changedTap >= 0)
                EXPECT_LE(period.to, c.changedTap) << name;
            else
                EXPECT_GT(period.to, c.outWidth - 2 * kPeriodicColumns) << name;
            std::vector<std::uint8_t> expected(std::size_t(c.outWidth) * 4);
            ArgbColumnFilter_C(source, {left.data(), weights.data()}, expected.data(), c.outWidth);
            for (const Variant& variant : variants) {
                std::vector<std::uint8_t> got(expected.size(), 0xA5);
                variant.function(source, {left.data(), weights.data(), &period}, got.data(),
                                 c.outWidth);
                EXPECT_EQ(got, expected) << variant.name << " " << name;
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
