/*
 * Converts camera pictures in two directions: to packed blue, green, red pixels, which
 * SnapshotStore encodes as PNG, and to separate luma and chroma planes, which Y4mWriter writes as
 * video. The work is integer arithmetic with coefficients scaled by 256, so each result is rounded
 * by adding 128 and shifted right by 8. Buffers belong to the caller and nothing is allocated. A
 * size check that fails returns silently, so callers must size their buffers beforehand.
 */
#include "tools/kest_host/picture_conversion.h"

#include <cstddef>

namespace velmora::kest::camera::host {
namespace {

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Luma 16 to 235 is stretched to 0 to 255, and chroma is centred on 128. White, luma 235 with
// neutral chroma, gives 298 * 219 + 128 = 65390, which shifts down to 255. Luma 255 would give
// 278, and strong chroma can go below 0, so each channel is clamped.
void YuvToBgr(int luma, int cb, int cr, std::uint8_t* out) {
    const int c = 298 * (luma - 16);
    const int d = cb - 128;
    const int e = cr - 128;
    out[0] = Clamp((c + 541 * d + 128) >> 8);
    out[1] = Clamp((c - 55 * d - 136 * e + 128) >> 8);
    out[2] = Clamp((c + 459 * e + 128) >> 8);
}

std::size_t Pixels(std::uint32_t width, std::uint32_t height) {
    return std::size_t{width} * height;
}

}  // namespace

void Nv12ToBgr24(std::span<const std::uint8_t> nv12, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> bgr) {
    const std::size_t pixels = Pixels(width, height);
    // NV12 holds a full luma plane and half as many chroma bytes: 2073600 + 1036800 for 1920x1080.
    if (nv12.size() < pixels + pixels / 2 || bgr.size() < 3 * pixels)
        return;
    const std::uint8_t* chroma = nv12.data() + pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* lumaRow = nv12.data() + std::size_t{y} * width;
        // Two picture rows share one chroma row, so rows 2 and 3 both read chroma row 1. A chroma
        // row is `width` bytes long because Cb and Cr alternate in it.
        const std::uint8_t* chromaRow = chroma + std::size_t{y / 2} * width;
        std::uint8_t* out = bgr.data() + std::size_t{y} * width * 3;
        // Clearing the lowest bit of x finds the Cb of the pair, with Cr right after it: pixels 4
        // and 5 both use bytes 4 and 5.
        for (std::uint32_t x = 0; x < width; ++x)
            YuvToBgr(lumaRow[x], chromaRow[x & ~1u], chromaRow[(x & ~1u) + 1], out + 3 * x);
    }
}

void Yuy2ToBgr24(std::span<const std::uint8_t> yuy2, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> bgr) {
    const std::size_t pixels = Pixels(width, height);
    if (yuy2.size() < 2 * pixels || bgr.size() < 3 * pixels)
        return;
    // Four input bytes become two pixels with shared chroma. Pair 1 reads bytes 4 to 7 and writes
    // bytes 6 to 11. Rows need no loop of their own, as the picture has no padding.
    for (std::size_t pair = 0; pair < pixels / 2; ++pair) {
        const std::uint8_t* in = yuy2.data() + 4 * pair;
        YuvToBgr(in[0], in[1], in[3], bgr.data() + 6 * pair);
        YuvToBgr(in[2], in[1], in[3], bgr.data() + 6 * pair + 3);
    }
}

void Rgb32ToBgr24(std::span<const std::uint8_t> rgb32, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> bgr) {
    const std::size_t pixels = Pixels(width, height);
    if (rgb32.size() < 4 * pixels || bgr.size() < 3 * pixels)
        return;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        bgr[3 * pixel + 0] = rgb32[4 * pixel + 0];
        bgr[3 * pixel + 1] = rgb32[4 * pixel + 1];
        bgr[3 * pixel + 2] = rgb32[4 * pixel + 2];
    }
}

void DeinterleaveChroma(std::span<const std::uint8_t> interleaved, std::span<std::uint8_t> cb,
                        std::span<std::uint8_t> cr) {
    // The size of `cb` sets how much is split; `cr` may be larger, and its excess is left alone.
    if (interleaved.size() < 2 * cb.size() || cr.size() < cb.size())
        return;
    for (std::size_t i = 0; i < cb.size(); ++i) {
        cb[i] = interleaved[2 * i];
        cr[i] = interleaved[2 * i + 1];
    }
}

void Rgb32ToPlanes(std::span<const std::uint8_t> rgb32, std::uint32_t width, std::uint32_t height,
                   std::span<std::uint8_t> luma, std::span<std::uint8_t> cb,
                   std::span<std::uint8_t> cr) {
    const std::size_t pixels = Pixels(width, height);
    if (rgb32.size() < 4 * pixels || luma.size() < pixels || cb.size() < pixels / 4 ||
        cr.size() < pixels / 4)
        return;
    const std::size_t stride = std::size_t{width} * 4;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const int b = rgb32[4 * pixel], g = rgb32[4 * pixel + 1], r = rgb32[4 * pixel + 2];
        // The weights add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235,
        // and black gives 16.
        luma[pixel] = Clamp(((47 * r + 157 * g + 16 * b + 128) >> 8) + 16);
    }
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        for (std::uint32_t x = 0; x < width / 2; ++x) {
            // One step in x covers two pixels of 4 bytes, hence 8 * x; offsets 4 to 6 below are
            // the right-hand pixel of the block.
            const std::uint8_t* upper = rgb32.data() + std::size_t{2 * y} * stride + 8 * x;
            const std::uint8_t* lower = upper + stride;
            // Adding 2 before dividing by 4 rounds to nearest: a sum of 43 gives 11, not 10.
            const int b = (upper[0] + upper[4] + lower[0] + lower[4] + 2) / 4;
            const int g = (upper[1] + upper[5] + lower[1] + lower[5] + 2) / 4;
            const int r = (upper[2] + upper[6] + lower[2] + lower[6] + 2) / 4;
            const std::size_t index = std::size_t{y} * (width / 2) + x;
            // The weights of each chroma formula cancel out, so any grey gives exactly 128. Full
            // blue gives (112 * 255 + 128) >> 8 = 112, so a Cb of 240.
            cb[index] = Clamp(((-26 * r - 86 * g + 112 * b + 128) >> 8) + 128);
            cr[index] = Clamp(((112 * r - 102 * g - 10 * b + 128) >> 8) + 128);
        }
    }
}

void Yuy2ToPlanes(std::span<const std::uint8_t> yuy2, std::span<std::uint8_t> luma,
                  std::span<std::uint8_t> cb, std::span<std::uint8_t> cr) {
    // The luma target alone sets the amount of work; its size must be the picture's pixel count.
    const std::size_t pairs = luma.size() / 2;
    if (yuy2.size() < 4 * pairs || cb.size() < pairs || cr.size() < pairs)
        return;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const std::uint8_t* in = yuy2.data() + 4 * pair;
        luma[2 * pair] = in[0];
        cb[pair] = in[1];
        luma[2 * pair + 1] = in[2];
        cr[pair] = in[3];
    }
}

}  // namespace velmora::kest::camera::host
