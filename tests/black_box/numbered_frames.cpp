/*
 * Writes a 32-bit frame number into a picture as a row of black and white blocks and reads it back
 * from BGRA or NV12. Bit 0 is the leftmost block. The painter and both readers take the layout
 * from the same constants, so a change to it reaches all three. Callers must pass whole 1920x1080
 * pictures with no row padding, which the offsets assume.
 */
#include "tests/black_box/numbered_frames.h"

namespace velmora::kest::camera::testing {
namespace {

constexpr std::uint32_t kBandBits = 32;
constexpr std::uint32_t kBandRows = 32;
constexpr std::uint32_t kBlockWidth = kPictureWidth / kBandBits;
// Read in the middle of each block, away from the chroma averaging at its edges.
constexpr std::uint32_t kReadRow = kBandRows / 2;

std::uint8_t Byte(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void PaintNumberedFrame(std::span<std::uint8_t> picture, std::uint32_t frame) {
    for (std::uint32_t y = 0; y < kPictureHeight; ++y) {
        std::uint8_t* row = picture.data() + y * kBgraStride;
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            std::uint8_t* pixel = row + std::size_t{x} * 4;
            if (y < kBandRows) {
                // Blocks are 1920 / 32 = 60 pixels wide: frame 5 has bits 0 and 2 set, so columns
                // 0-59 and 120-179 are white.
                const bool set = ((frame >> (x / kBlockWidth)) & 1) != 0;
                const std::uint8_t level = set ? 0xFF : 0x00;
                pixel[0] = pixel[1] = pixel[2] = level;
                pixel[3] = 0xFF;
                continue;
            }
            pixel[0] = Byte(x + 7 * frame);
            pixel[1] = Byte(y + 13 * frame);
            pixel[2] = Byte((x ^ y) + 29 * frame);
            pixel[3] = Byte(x + y + frame);
        }
    }
}

std::uint32_t FrameNumberOfBgra(std::span<const std::uint8_t> picture) {
    std::uint32_t frame = 0;
    const std::uint8_t* row = picture.data() + kReadRow * kBgraStride;
    for (std::uint32_t bit = 0; bit < kBandBits; ++bit) {
        // Bit 2 is read at column 2 * 60 + 30 = 150, and the + 1 picks green in BGRA order.
        const std::uint8_t green = row[std::size_t{bit * kBlockWidth + kBlockWidth / 2} * 4 + 1];
        if (green >= 0x80)
            frame |= 1u << bit;
    }
    return frame;
}

std::uint32_t FrameNumberOfNv12(std::span<const std::uint8_t> picture) {
    std::uint32_t frame = 0;
    // NV12 begins with the full-size luma plane at one byte per pixel, so the chroma plane is not
    // needed.
    const std::uint8_t* lumaRow = picture.data() + std::size_t{kReadRow} * kPictureWidth;
    for (std::uint32_t bit = 0; bit < kBandBits; ++bit) {
        if (lumaRow[bit * kBlockWidth + kBlockWidth / 2] >= 0x80)
            frame |= 1u << bit;
    }
    return frame;
}

}  // namespace velmora::kest::camera::testing
