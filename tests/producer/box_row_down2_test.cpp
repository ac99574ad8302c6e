// Every halving row variant gives the reference's bytes on the same rows and never reads past
// a row's last byte, and the reference gives libyuv's halving bytes, which it stands in for.
#include "producer/box_row_down2.h"

#include <gtest/gtest.h>

#include <libyuv/scale.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace velmora::kest::camera {
namespace {

struct Variant {
    const char* name;
    BoxRowDown2Function function;
};

std::vector<Variant> AllVariants() {
    std::vector<Variant> variants;
    if (const BoxRowDown2Function avx512 = BoxRowDown2Avx512())
        variants.push_back({"AVX512", avx512});
    variants.push_back({"C", BoxRowDown2_C});
    return variants;
}

// Widths around the step, over random and extreme bytes, with a stride longer than the row;
// the second row ends where its allocation does, so that AddressSanitizer sees a read past it.
TEST(BoxRowDown2Test, EveryVariantMatchesTheReferenceByteForByte) {
    std::mt19937 random(2);
    for (const int outWidth : {1, 7, 63, 64, 65, 127, 128, 129, 960, 1920}) {
        const std::ptrdiff_t stride = 2 * outWidth + 9;
        const std::size_t bytes = std::size_t(stride + 2 * outWidth);
        const auto rows = std::make_unique<std::uint8_t[]>(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            rows[i] = i % 3 == 0 ? 255 : i % 7 == 0 ? 0 : static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> expected(outWidth);
        BoxRowDown2_C(rows.get(), stride, expected.data(), outWidth);
        for (const Variant& variant : AllVariants()) {
            std::vector<std::uint8_t> got(outWidth + 1, 0xA5);
            variant.function(rows.get(), stride, got.data(), outWidth);
            EXPECT_EQ(got.back(), 0xA5) << variant.name << " wrote past " << outWidth;
            got.pop_back();
            EXPECT_EQ(got, expected) << variant.name << " at width " << outWidth;
        }
    }
}

// Each variant, row by row, gives the bytes of libyuv's scaler at exactly half (which halves
// by boxes), over noise with every sum's rounding, at the frame's size and an odd one.
TEST(BoxRowDown2Test, EveryVariantGivesLibyuvsHalvingBytes) {
    struct Size {
        int width, height;
    };
    for (const Size out : {Size{1920, 1080}, Size{37, 5}}) {
        const int width = 2 * out.width, height = 2 * out.height;
        std::vector<std::uint8_t> in(std::size_t(width) * height);
        std::uint32_t state = 99;
        for (std::uint8_t& byte : in) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        std::vector<std::uint8_t> expected(std::size_t(out.width) * out.height);
        libyuv::ScalePlane(in.data(), width, width, height, expected.data(), out.width, out.width,
                           out.height, libyuv::kFilterBilinear);
        for (const Variant& variant : AllVariants()) {
            std::vector<std::uint8_t> got(expected.size());
            for (int y = 0; y < out.height; ++y)
                variant.function(in.data() + std::ptrdiff_t(2) * y * width, width,
                                 got.data() + std::ptrdiff_t(y) * out.width, out.width);
            EXPECT_TRUE(got == expected)
                << variant.name << " at " << out.width << "x" << out.height;
        }
    }
}

}  // namespace
}  // namespace velmora::kest::camera
