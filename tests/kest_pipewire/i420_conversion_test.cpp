// The camera's RGB32 converted to BT.601 I420 for the consumers that read YUV that way: each
// colour comes back within a step or two through that matrix, rows stored bottom-up land top
// down, and no short buffer on either side is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/kest_pipewire/i420_conversion.h"

namespace velmora::kest::camera::pipewire {
namespace {

using Rgb = std::array<int, 3>;

// How a consumer that assumes BT.601 limited range reads one luma and chroma triple.
Rgb DecodeBt601(int y, int u, int v) {
    // Limited range puts luma on 16 to 235 (219 steps) and chroma on 16 to 240 around 128 (224
    // steps), so each is shifted and stretched to full range first. With u = v = 128, y = 16
    // decodes to black and y = 235 to 255 in all three channels.
    const double luma = 255.0 / 219.0 * (y - 16);
    const double cb = 255.0 / 224.0 * (u - 128);
    const double cr = 255.0 / 224.0 * (v - 128);
    // Saturated colours can land slightly outside 0 to 255 after 8-bit rounding. Rounding to
    // nearest keeps truncation from eating into the test's tolerance.
    const auto clamp = [](double value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
    };
    return {clamp(luma + 1.402 * cr), clamp(luma - 0.344136 * cb - 0.714136 * cr),
            clamp(luma + 1.772 * cb)};
}

// A 4x4 picture of four flat 2x2 blocks, so that each chroma sample covers one colour.
constexpr std::array<Rgb, 4> kBlocks = {Rgb{200, 120, 40}, Rgb{255, 0, 0}, Rgb{40, 60, 210},
                                        Rgb{235, 235, 235}};

// BGRA rows at `stride` bytes, stored bottom-up when `bottomUp`.
std::vector<std::uint8_t> Picture(std::size_t stride, bool bottomUp) {
    // Bytes past the 16 of each row keep 0x5A, so a converter that ignores the stride takes
    // padding for pixels and its colours come out wrong.
    std::vector<std::uint8_t> bytes(stride * 4, 0x5A);
    for (std::size_t row = 0; row < 4; ++row) {
        const std::size_t stored = bottomUp ? 3 - row : row;
        for (std::size_t x = 0; x < 4; ++x) {
            // Integer division maps each 2x2 square to one block: row 2, x 3 gives 1 * 2 + 1 = 3,
            // the light grey one.
            const Rgb& colour = kBlocks[(row / 2) * 2 + x / 2];
            std::uint8_t* pixel = bytes.data() + stored * stride + x * 4;
            // Memory order is blue, green, red, while the table holds red first, hence the
            // reversed indices.
            pixel[0] = static_cast<std::uint8_t>(colour[2]);
            pixel[1] = static_cast<std::uint8_t>(colour[1]);
            pixel[2] = static_cast<std::uint8_t>(colour[0]);
            pixel[3] = 0xFF;
        }
    }
    return bytes;
}

TEST(I420ConversionTest, EachColourReadsBackThroughBt601TopDown) {
    struct Case {
        const char* what;
        std::size_t stride;
        bool bottomUp;
    };
    const Case cases[] = {
        {"top-down", 16, false},
        {"top-down, padded rows", 24, false},
        {"bottom-up (negative stride)", 16, true},
        {"bottom-up, padded rows", 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> source = Picture(c.stride, c.bottomUp);
        // The sign alone tells the converter the row order; the buffer still begins at its lowest
        // address, which holds the bottom row of the picture.
        const std::int64_t stride =
            c.bottomUp ? -static_cast<std::int64_t>(c.stride) : static_cast<std::int64_t>(c.stride);
        const I420Layout layout = I420LayoutOf(4, 4);
        // 16 luma bytes plus two 2x2 chroma planes make 24. The guard check below counts from that
        // literal, so a different layout must stop the test here.
        ASSERT_EQ(layout.totalBytes, 24u);
        // Eight guard bytes follow the planes and must still hold 0xEE afterwards.
        std::vector<std::uint8_t> planes(layout.totalBytes + 8, 0xEE);
        std::size_t written = 0;
        ASSERT_TRUE(ConvertToI420(source, stride, 4, 4, planes, written));
        EXPECT_EQ(written, layout.totalBytes);
        EXPECT_EQ(std::count(planes.begin() + 24, planes.end(), 0xEE), 8)
            << "wrote past the planes";
        // Blocks are numbered as the chroma samples lie, so block 3 is column 1, row 1, and its u
        // sits at lumaBytes + chromaStride + 1. The v plane follows the whole u plane.
        for (std::size_t block = 0; block < 4; ++block) {
            const std::size_t column = block % 2, row = block / 2;
            const int u = planes[layout.lumaBytes + row * layout.chromaStride + column];
            const int v =
                planes[layout.lumaBytes + layout.chromaBytes + row * layout.chromaStride + column];
            for (std::size_t pixel = 0; pixel < 4; ++pixel) {
                // Each of the four luma samples is decoded with its block's shared chroma: block
                // 2, pixel 3 is y = 3, x = 1.
                const std::size_t y = row * 2 + pixel / 2, x = column * 2 + pixel % 2;
                const Rgb seen = DecodeBt601(planes[y * layout.lumaStride + x], u, v);
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(seen[channel], kBlocks[block][channel], 3)
                        << "block " << block << " pixel (" << x << ", " << y << ") channel "
                        << channel;
            }
        }
    }
}

TEST(I420ConversionTest, ShortBuffersOrOddSizesWriteNothing) {
    struct Case {
        const char* what;
        std::size_t sourceBytes;
        std::int64_t stride;
        std::uint32_t width, height;
        std::size_t destinationBytes;
    };
    // Each case spoils one thing about a valid call of 64 source bytes, stride 16 and 24
    // destination bytes. Stride 12 is refused because a row of four pixels takes 16 bytes,
    // although 64 bytes would hold four such rows; the odd sizes likewise have room enough in both
    // buffers.
    const Case cases[] = {
        {"source a byte short", 63, 16, 4, 4, 24},
        {"bottom-up source a byte short", 63, -16, 4, 4, 24},
        {"stride below a row", 64, 12, 4, 4, 24},
        {"destination a byte short", 64, 16, 4, 4, 23},
        {"odd width", 64, 16, 3, 4, 24},
        {"odd height", 64, 16, 4, 3, 24},
        {"no pixels", 64, 16, 0, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> source(c.sourceBytes, 0x40);
        std::vector<std::uint8_t> destination(c.destinationBytes, 0xEE);
        // Starts at a nonzero value so that the zero expected below can only come from the
        // converter itself.
        std::size_t written = 99;
        EXPECT_FALSE(ConvertToI420(source, c.stride, c.width, c.height, destination, written));
        EXPECT_EQ(written, 0u);
        // Every byte must keep its fill. The grey source of 0x40 would give luma near 71 and
        // chroma 128, neither equal to 0xEE, so even a partial conversion shows.
        EXPECT_EQ(std::count(destination.begin(), destination.end(), 0xEE),
                  static_cast<std::ptrdiff_t>(destination.size()));
    }
}

}  // namespace
}  // namespace velmora::kest::camera::pipewire
