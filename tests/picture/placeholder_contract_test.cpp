// What every caller may rely on, whichever way the picture gets drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture/placeholder_picture.h"
#include "tests/picture/picture_probes.h"

namespace {

using velmora::kest::camera::PictureSize;
using velmora::kest::camera::RenderPlaceholder;
using velmora::kest::testing::TestPicture;

constexpr PictureSize kFullHd{1920, 1080};

struct RefusedCase {
    const char* name;
    std::uint64_t stride;
    PictureSize size;
    std::size_t bufferBytes;
};

TEST(PlaceholderPicture, RefusedArgumentsLeaveTheTargetUntouched) {
    const RefusedCase cases[] = {
        {"stride one byte short of a row", 7679, kFullHd, 7680u * 1080u},
        {"buffer one byte short of height * stride", 7680, kFullHd, 7680u * 1080u - 1},
        {"padded stride, buffer one byte short", 7700, kFullHd, 7700u * 1080u - 1},
        {"stride 0 for a picture one pixel wide", 0, {1, 1}, 64},
        // 2^63 * 2 wraps to 0 in 64 bits: the product must not let a tiny buffer through.
        {"height * stride beyond 64 bits", std::uint64_t{1} << 63, {1, 2}, 64},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(c.bufferBytes, TestPicture::kMarker);
        const std::vector<std::uint8_t> before = buffer;
        EXPECT_FALSE(RenderPlaceholder(buffer, c.stride, c.size));
        EXPECT_EQ(buffer, before);
    }
}

// Either outcome is allowed here (Wine's Direct2D, for one, cannot draw into a WIC bitmap
// without a display); each must keep its own promise, padding included.
TEST(PlaceholderPicture, ResultKeepsItsPromiseAtFullHd) {
    TestPicture picture(kFullHd, 7680 + 24);
    const bool drawn = RenderPlaceholder(picture.bytes, picture.stride, picture.size);
    if (drawn) {
        for (auto [x, y] : {std::pair{0u, 0u}, {1919u, 0u}, {0u, 1079u}, {1919u, 1079u}})
            EXPECT_TRUE(picture.PixelIs(x, y, 20, 20, 20, 255)) << "corner " << x << "," << y;
        EXPECT_EQ(picture.TranslucentPixels(), 0u);
    } else {
        EXPECT_EQ(picture.PixelsOtherThan(0, 0, 0, 255), 0u);
    }
    EXPECT_EQ(picture.TouchedPaddingBytes(), 0u);
    RecordProperty("drawn", drawn ? "true" : "false");
}

}  // namespace
