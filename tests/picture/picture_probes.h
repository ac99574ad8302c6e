// Reading BGRA test pictures back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/placeholder_picture.h"

namespace velmora::kest::testing {

// A target buffer of `size` with `stride` bytes a row, every byte set to a marker value
// that no picture writes into padding.
struct TestPicture {
    camera::PictureSize size;
    std::uint64_t stride;
    std::vector<std::uint8_t> bytes;

    TestPicture(camera::PictureSize pictureSize, std::uint64_t rowStride)
        : size(pictureSize),
          stride(rowStride),
          bytes(static_cast<std::size_t>(rowStride * pictureSize.height), kMarker) {}

    static constexpr std::uint8_t kMarker = 0xA5;

    const std::uint8_t* Pixel(std::uint32_t x, std::uint32_t y) const {
        return bytes.data() + static_cast<std::size_t>(y * stride) + std::size_t{x} * 4;
    }
    bool PixelIs(std::uint32_t x, std::uint32_t y, std::uint8_t b, std::uint8_t g, std::uint8_t r,
                 std::uint8_t a) const {
        const std::uint8_t* p = Pixel(x, y);
        return p[0] == b && p[1] == g && p[2] == r && p[3] == a;
    }
    // Pixels whose alpha byte is not 255.
    std::size_t TranslucentPixels() const {
        std::size_t count = 0;
        for (std::uint32_t y = 0; y < size.height; ++y)
            for (std::uint32_t x = 0; x < size.width; ++x)
                count += Pixel(x, y)[3] != 255;
        return count;
    }
    // Pixels that differ from b, g, r, a.
    std::size_t PixelsOtherThan(std::uint8_t b, std::uint8_t g, std::uint8_t r,
                                std::uint8_t a) const {
        std::size_t count = 0;
        for (std::uint32_t y = 0; y < size.height; ++y)
            for (std::uint32_t x = 0; x < size.width; ++x)
                count += !PixelIs(x, y, b, g, r, a);
        return count;
    }
    // Bytes between width * 4 and the stride that lost the marker.
    std::size_t TouchedPaddingBytes() const {
        std::size_t count = 0;
        for (std::uint32_t y = 0; y < size.height; ++y)
            for (std::uint64_t i = std::uint64_t{size.width} * 4; i < stride; ++i)
                count += bytes[static_cast<std::size_t>(y * stride + i)] != kMarker;
        return count;
    }
};

}  // namespace velmora::kest::testing
