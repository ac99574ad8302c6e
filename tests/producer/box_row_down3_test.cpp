// Every box row variant gives the reference's bytes on the same rows, never reads past a row's
// last byte, and rounds every box sum a box can have as the division does.
#include "producer/box_row_down3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velmora::kest::camera {
namespace {

struct Variant {
    const char* name;
    BoxRowDown3Function function;
};

std::vector<Variant> SimdVariants() {
    std::vector<Variant> variants;
    if (const BoxRowDown3Function ssse3 = BoxRowDown3Ssse3())
        variants.push_back({"SSSE3", ssse3});
    if (const BoxRowDown3Function avx2 = BoxRowDown3Avx2())
        variants.push_back({"AVX2", avx2});
    if (const BoxRowDown3Function avx512 = BoxRowDown3Avx512())
        variants.push_back({"AVX512", avx512});
    return variants;
}

std::vector<Variant> AllVariants() {
    std::vector<Variant> variants = SimdVariants();
    variants.push_back({"C", BoxRowDown3_C});
    return variants;
}

// Widths around each variant's step, and the frame's luma and chroma widths, over random and
// extreme bytes, with a stride longer than the row. The last row ends where its allocation
// does, so that AddressSanitizer sees a read past it.
TEST(BoxRowDown3Test, EveryVariantMatchesTheReferenceByteForByte) {
    const std::vector<Variant> variants = SimdVariants();
    if (variants.empty())
        GTEST_SKIP() << "this processor or build has no SIMD box row";
    std::mt19937 random(3);
    for (const int outWidth :
         {1, 5, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 96, 127, 128, 129, 960, 1920}) {
        const std::ptrdiff_t stride = 3 * outWidth + 7;
        const std::size_t bytes = std::size_t(2 * stride + 3 * outWidth);
        const auto rows = std::make_unique<std::uint8_t[]>(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            rows[i] = i % 5 == 0 ? 255 : i % 13 == 0 ? 0 : static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> expected(outWidth);
        BoxRowDown3_C(rows.get(), stride, expected.data(), outWidth);
        for (const Variant& variant : variants) {
            std::vector<std::uint8_t> got(outWidth + 1, 0xA5);
            variant.function(rows.get(), stride, got.data(), outWidth);
            EXPECT_EQ(got.back(), 0xA5) << variant.name << " wrote past " << outWidth;
            got.pop_back();
            EXPECT_EQ(got, expected) << variant.name << " at width " << outWidth;
        }
    }
}

// One box for every sum from 0 to 9 * 255, its nine bytes as even as the sum allows: each
// variant's division (a multiplication for the SIMD ones) must round each as (sum + 4) / 9.
TEST(BoxRowDown3Test, EveryBoxSumIsRoundedToTheNearest) {
    constexpr int kSums = 9 * 255 + 1;
    std::vector<std::uint8_t> rows(3 * 3 * std::size_t(kSums));
    const std::ptrdiff_t stride = 3 * kSums;
    for (int sum = 0; sum < kSums; ++sum)
        for (int byte = 0; byte < 9; ++byte)
            rows[(byte / 3) * stride + 3 * sum + byte % 3] =
                static_cast<std::uint8_t>(sum / 9 + (byte < sum % 9 ? 1 : 0));
    for (const Variant& variant : AllVariants()) {
        std::vector<std::uint8_t> got(kSums);
        variant.function(rows.data(), stride, got.data(), kSums);
        int wrong = 0;
        for (int sum = 0; sum < kSums; ++sum)
            if (got[sum] != (sum + 4) / 9) {
                if (wrong++ == 0)
                    ADD_FAILURE() << variant.name << ": sum " << sum << " -> " << int(got[sum])
                                  << ", expected " << (sum + 4) / 9;
            }
        EXPECT_EQ(wrong, 0) << variant.name;
    }
}

}  // namespace
}  // namespace velmora::kest::camera
