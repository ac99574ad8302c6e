// Enlarging a plane gives libyuv's bilinear bytes, by every column filter variant, and never
// reads past a plane's last row.
#include "producer/plane_bilinear_up.h"

#include <gtest/gtest.h>

#include <libyuv/scale.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "producer/flat_plane_scale.h"
#include "producer/plane_column_filter.h"

namespace velmora::kest::camera {
namespace {

struct Case {
    int width, height, outWidth, outHeight;
};

std::string Describe(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
           std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight);
}

// The sizes GStreamer and OBS send most, their chroma, slopes just above one and far above,
// outputs that end a group short or one pixel into one, and the narrowest source.
const Case kCases[] = {{1280, 720, 1920, 1080}, {640, 360, 960, 540}, {1000, 562, 1001, 563},
                       {16, 2, 1919, 1079},     {17, 3, 100, 50},     {639, 479, 1441, 1079},
                       {700, 394, 1919, 1080},  {33, 9, 70, 19}};

// Random bytes with the extremes among them, rows `stride` apart; the last row ends where the
// allocation does, so that AddressSanitizer sees a read past it.
std::vector<std::uint8_t> Plane(int width, int height, int stride, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> plane(std::size_t(stride) * (height - 1) + width);
    for (std::size_t i = 0; i < plane.size(); ++i)
        plane[i] = i % 5 == 0 ? 255 : i % 11 == 0 ? 0 : static_cast<std::uint8_t>(random());
    return plane;
}

TEST(PlaneBilinearUpTest, EnlargingGivesLibyuvsBilinearBytes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(Describe(c));
        ASSERT_TRUE(EnlargesPlaneBilinear(c.width, c.height, c.outWidth, c.outHeight));
        const int stride = c.width + 7;
        const std::vector<std::uint8_t> in = Plane(c.width, c.height, stride, 5);
        std::vector<std::uint8_t> expected(std::size_t(c.outWidth) * c.outHeight);
        libyuv::ScalePlane(in.data(), stride, c.width, c.height, expected.data(), c.outWidth,
                           c.outWidth, c.outHeight, libyuv::kFilterBilinear);
        // Through the scaler the SDK uses, with the working memory it says it needs.
        const std::size_t scratchBytes =
            FlatPlaneScratchBytes(c.width, c.height, c.outWidth, c.outHeight);
        ASSERT_EQ(scratchBytes, PlaneBilinearUpBytes(c.outWidth));
        std::vector<std::uint32_t> scratch((scratchBytes + 3) / 4);
        std::vector<std::uint8_t> got(expected.size(), 0xA5);
        ScaleFlatPlane(in.data(), stride, c.width, c.height, got.data(), c.outWidth, c.outWidth,
                       c.outHeight, scratch.data());
        int wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            wrong += got[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

// The same taps through each column filter variant give the same row, and only its bytes.
TEST(PlaneBilinearUpTest, EveryColumnFilterVariantMatchesTheReference) {
    std::mt19937 random(9);
    const int width = 40;
    std::vector<std::uint8_t> row(width);
    for (std::uint8_t& byte : row)
        byte = static_cast<std::uint8_t>(random());
    for (const int count : {1, 2, 3, 7}) {
        std::vector<std::int32_t> load(count);
        std::vector<PlaneColumnGroup> groups(count);
        for (int g = 0; g < count; ++g) {
            load[g] = static_cast<std::int32_t>(random() % (width - 15));
            for (int k = 0; k < kPlaneColumnGroup; ++k) {
                const int fraction = static_cast<int>(random() % 128);
                const int left = static_cast<int>(random() % 15);
                groups[g].pairing[2 * k] = static_cast<std::uint8_t>(left);
                groups[g].pairing[2 * k + 1] =
                    static_cast<std::uint8_t>(fraction ? left + 1 : left);
                groups[g].weights[2 * k] = static_cast<std::int8_t>(fraction ? 128 - fraction : 64);
                groups[g].weights[2 * k + 1] = static_cast<std::int8_t>(fraction ? fraction : 64);
            }
        }
        const PlaneColumnTaps taps{load.data(), groups.data(), count};
        const std::size_t bytes = std::size_t(count) * kPlaneColumnGroup;
        std::vector<std::uint8_t> expected(bytes);
        PlaneColumnFilter_C(row.data(), taps, expected.data());
        // The definition, for one byte of each group.
        for (int g = 0; g < count; ++g) {
            const PlaneColumnGroup& group = groups[g];
            const int sum = row[load[g] + group.pairing[6]] * group.weights[6] +
                            row[load[g] + group.pairing[7]] * group.weights[7];
            EXPECT_EQ(expected[g * kPlaneColumnGroup + 3], (sum + 64) >> 7);
        }
        if (const PlaneColumnFilterFunction ssse3 = PlaneColumnFilterSsse3()) {
            std::vector<std::uint8_t> got(bytes + 1, 0xA5);
            ssse3(row.data(), taps, got.data());
            EXPECT_EQ(got.back(), 0xA5) << "wrote past " << bytes;
            got.pop_back();
            EXPECT_EQ(got, expected) << count << " groups";
        }
    }
}

// libyuv's own doubling, shrinking, a source narrower than one load and a single-row source
// are left to libyuv.
TEST(PlaneBilinearUpTest, OnlyEnlargementsBothWaysOfAWideEnoughPlaneAreTaken) {
    EXPECT_FALSE(EnlargesPlaneBilinear(960, 540, 1920, 1080));
    EXPECT_FALSE(EnlargesPlaneBilinear(960, 540, 1919, 1079));
    EXPECT_FALSE(EnlargesPlaneBilinear(2560, 1440, 1920, 1080));
    EXPECT_FALSE(EnlargesPlaneBilinear(1280, 720, 1280, 1080));
    EXPECT_FALSE(EnlargesPlaneBilinear(15, 9, 1920, 1080));
    EXPECT_FALSE(EnlargesPlaneBilinear(1280, 1, 1920, 2));
    EXPECT_FALSE(EnlargesPlaneBilinear(4320, 2, 1920, 1080));
}

}  // namespace
}  // namespace velmora::kest::camera
