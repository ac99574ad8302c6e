/*
 * Converts a BGRA picture to NV12 in integer arithmetic, one 2x2 block at a time. Each block
 * yields four luma values, one per pixel, and one Cb, Cr pair computed from the block's mean
 * colour. The conversion keeps no state, so equal input gives equal bytes.
 */
#include "tests/black_box/expected_nv12.h"

#include <algorithm>

namespace velmora::kest::camera::testing {
namespace {

// Signed, because the chroma formulas subtract weighted channels and go below zero before the
// offset is added.
struct Colour {
    std::int32_t blue;
    std::int32_t green;
    std::int32_t red;
};

Colour ColourAt(const std::uint8_t* pixel) {
    return {pixel[0], pixel[1], pixel[2]};
}

std::uint8_t Clamped(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// 16.16 fixed point: 0.0722, 0.7152, 0.2126 times 219/255, plus 16 and one half.
std::uint8_t Luma(Colour c) {
    // White gives (4064 + 40254 + 11966) * 255 + 0x108000 = 15433764, and shifted right by 16 that
    // is 235, the top of the limited range.
    const std::uint32_t y =
        (4064u * static_cast<std::uint32_t>(c.blue) + 40254u * static_cast<std::uint32_t>(c.green) +
         11966u * static_cast<std::uint32_t>(c.red) + 0x108000u) >>
        16;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(y, 255));
}

std::uint8_t Cb(Colour c) {
    // The three weights sum to zero, so a grey of whatever level leaves 0x808000 >> 16 = 128. Pure
    // blue gives 28782 * 255 + 0x808000 = 15760786, which shifts down to 240.
    return Clamped((28782 * c.blue - 22187 * c.green - 6595 * c.red + 0x808000) >> 16);
}

std::uint8_t Cr(Colour c) {
    return Clamped((28782 * c.red - 26146 * c.green - 2639 * c.blue + 0x808000) >> 16);
}

}  // namespace

std::vector<std::uint8_t> ExpectedNv12(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                       std::uint32_t height) {
    const std::size_t stride = std::size_t{width} * 4;
    std::vector<std::uint8_t> nv12(std::size_t{width} * height * 3 / 2);
    std::uint8_t* chromaPlane = nv12.data() + std::size_t{width} * height;
    // One 2x2 block at a time: its four luma bytes and its one chroma pair.
    for (std::uint32_t y = 0; y < height; y += 2) {
        for (std::uint32_t x = 0; x < width; x += 2) {
            // Reads two pixels across and two rows down, which is why an odd width or height would
            // run past the picture's edge.
            const std::uint8_t* top = bgra.data() + y * stride + std::size_t{x} * 4;
            const std::uint8_t* bottom = top + stride;
            const Colour block[4] = {ColourAt(top), ColourAt(top + 4), ColourAt(bottom),
                                     ColourAt(bottom + 4)};
            std::uint8_t* luma = nv12.data() + std::size_t{y} * width + x;
            luma[0] = Luma(block[0]);
            luma[1] = Luma(block[1]);
            luma[width] = Luma(block[2]);
            luma[width + 1] = Luma(block[3]);
            // The average truncates; the chroma weights are chosen for that.
            const Colour mean = {
                (block[0].blue + block[1].blue + block[2].blue + block[3].blue) / 4,
                (block[0].green + block[1].green + block[2].green + block[3].green) / 4,
                (block[0].red + block[1].red + block[2].red + block[3].red) / 4};
            // A chroma row serves two picture rows and is `width` bytes long; two bytes per two
            // pixels make x the byte offset as well.
            std::uint8_t* chroma = chromaPlane + std::size_t{y / 2} * width + x;
            chroma[0] = Cb(mean);
            chroma[1] = Cr(mean);
        }
    }
    return nv12;
}

}  // namespace velmora::kest::camera::testing
