// The client's own conversion against the published examples, so that a sample compared
// with it is compared with the right thing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/black_box/expected_nv12.h"

namespace velmora::kest::camera::testing {
namespace {

// The first pixel's luma is (40640 + 805080 + 358980 + 0x108000) >> 16 = 34, or 0x22. The mean
// colour is blue 55, green 65, red 75, which gives Cb 123 (0x7B) and Cr 133 (0x85).
TEST(ExpectedNv12Test, TwoByTwoPictureGivesThePublishedBytes) {
    const std::vector<std::uint8_t> bgra = {10, 20, 30, 0, 40,  50,  60,  0,
                                            70, 80, 90, 0, 100, 110, 120, 0};
    EXPECT_EQ(ExpectedNv12(bgra, 2, 2),
              (std::vector<std::uint8_t>{0x22, 0x3C, 0x56, 0x70, 0x7B, 0x85}));
}

struct UniformCase {
    std::uint8_t blue, green, red;
    std::uint8_t y, cb, cr;
};

// In a uniform picture the block mean equals the pixel, so the formulas are tested apart from the
// averaging. Black and white pin the luma range at 16 and 235, and pure red and blue reach the
// chroma limit of 240.
TEST(ExpectedNv12Test, UniformPicturesGiveThePublishedValues) {
    const UniformCase cases[] = {{0, 0, 0, 16, 128, 128},
                                 {255, 255, 255, 235, 128, 128},
                                 {0, 0, 255, 63, 102, 240},
                                 {0, 255, 0, 173, 42, 26},
                                 {255, 0, 0, 32, 240, 118}};
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "BGR " << int{c.blue} << "," << int{c.green} << "," << int{c.red});
        std::vector<std::uint8_t> bgra;
        // Eight pixels make the 4x2 picture. Their alpha of 0x7F must leave no trace in the
        // result.
        for (int pixel = 0; pixel < 4 * 2; ++pixel)
            bgra.insert(bgra.end(), {c.blue, c.green, c.red, 0x7F});
        const std::vector<std::uint8_t> nv12 = ExpectedNv12(bgra, 4, 2);
        EXPECT_EQ(nv12, (std::vector<std::uint8_t>{c.y, c.y, c.y, c.y, c.y, c.y, c.y, c.y, c.cb,
                                                   c.cr, c.cb, c.cr}));
    }
}

}  // namespace
}  // namespace velmora::kest::camera::testing
