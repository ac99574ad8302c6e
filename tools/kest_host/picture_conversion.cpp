#include "tools/kest_host/picture_conversion.h"

#include <cstddef>

namespace velmora::kest::camera::host {
namespace {

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace

void Nv12ToBgr24(std::span<const std::uint8_t> nv12, std::span<std::uint8_t> bgr) {
    if (nv12.size() < kNv12Bytes || bgr.size() < kBgr24Bytes)
        return;
    const std::uint8_t* chroma = nv12.data() + kLumaBytes;
    for (std::uint32_t y = 0; y < kPictureHeight; ++y) {
        const std::uint8_t* lumaRow = nv12.data() + std::size_t{y} * kPictureWidth;
        const std::uint8_t* chromaRow = chroma + std::size_t{y / 2} * kPictureWidth;
        std::uint8_t* out = bgr.data() + std::size_t{y} * kPictureWidth * 3;
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            const int c = 298 * (lumaRow[x] - 16);
            const int d = chromaRow[x & ~1u] - 128;
            const int e = chromaRow[(x & ~1u) + 1] - 128;
            out[3 * x + 0] = Clamp((c + 541 * d + 128) >> 8);
            out[3 * x + 1] = Clamp((c - 55 * d - 136 * e + 128) >> 8);
            out[3 * x + 2] = Clamp((c + 459 * e + 128) >> 8);
        }
    }
}

void Rgb32ToBgr24(std::span<const std::uint8_t> rgb32, std::span<std::uint8_t> bgr) {
    if (rgb32.size() < kRgb32Bytes || bgr.size() < kBgr24Bytes)
        return;
    for (std::size_t pixel = 0; pixel < kLumaBytes; ++pixel) {
        bgr[3 * pixel + 0] = rgb32[4 * pixel + 0];
        bgr[3 * pixel + 1] = rgb32[4 * pixel + 1];
        bgr[3 * pixel + 2] = rgb32[4 * pixel + 2];
    }
}

void DeinterleaveChroma(std::span<const std::uint8_t> interleaved, std::span<std::uint8_t> cb,
                        std::span<std::uint8_t> cr) {
    if (interleaved.size() < 2 * kChromaPlaneBytes || cb.size() < kChromaPlaneBytes ||
        cr.size() < kChromaPlaneBytes)
        return;
    for (std::size_t i = 0; i < kChromaPlaneBytes; ++i) {
        cb[i] = interleaved[2 * i];
        cr[i] = interleaved[2 * i + 1];
    }
}

void Rgb32ToPlanes(std::span<const std::uint8_t> rgb32, std::span<std::uint8_t> luma,
                   std::span<std::uint8_t> cb, std::span<std::uint8_t> cr) {
    if (rgb32.size() < kRgb32Bytes || luma.size() < kLumaBytes || cb.size() < kChromaPlaneBytes ||
        cr.size() < kChromaPlaneBytes)
        return;
    const std::size_t stride = std::size_t{kPictureWidth} * 4;
    for (std::size_t pixel = 0; pixel < kLumaBytes; ++pixel) {
        const int b = rgb32[4 * pixel], g = rgb32[4 * pixel + 1], r = rgb32[4 * pixel + 2];
        luma[pixel] = Clamp(((47 * r + 157 * g + 16 * b + 128) >> 8) + 16);
    }
    for (std::uint32_t y = 0; y < kPictureHeight / 2; ++y) {
        for (std::uint32_t x = 0; x < kPictureWidth / 2; ++x) {
            const std::uint8_t* upper = rgb32.data() + std::size_t{2 * y} * stride + 8 * x;
            const std::uint8_t* lower = upper + stride;
            const int b = (upper[0] + upper[4] + lower[0] + lower[4] + 2) / 4;
            const int g = (upper[1] + upper[5] + lower[1] + lower[5] + 2) / 4;
            const int r = (upper[2] + upper[6] + lower[2] + lower[6] + 2) / 4;
            const std::size_t index = std::size_t{y} * (kPictureWidth / 2) + x;
            cb[index] = Clamp(((-26 * r - 86 * g + 112 * b + 128) >> 8) + 128);
            cr[index] = Clamp(((112 * r - 102 * g - 10 * b + 128) >> 8) + 128);
        }
    }
}

}  // namespace velmora::kest::camera::host
