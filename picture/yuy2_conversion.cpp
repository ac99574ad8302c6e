#include "picture/yuy2_conversion.h"

#include <algorithm>

namespace velmora::kest::camera {
namespace {

// a * b > limit, decided without forming a product that could wrap.
bool ProductExceeds(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
    return b != 0 && a > limit / b;
}

std::uint8_t Luma(std::uint32_t b, std::uint32_t g, std::uint32_t r) {
    return static_cast<std::uint8_t>(
        std::min<std::uint32_t>((4064 * b + 40254 * g + 11966 * r + 1081344) >> 16, 255));
}

std::uint8_t Clamped(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value >> 16, 0, 255));
}

void ConvertRow(const std::uint8_t* source, std::uint32_t width, std::uint8_t* destination) {
    for (std::uint32_t x = 0; x < width; x += 2, source += 8, destination += 4) {
        const std::int32_t b = (source[0] + source[4]) >> 1;
        const std::int32_t g = (source[1] + source[5]) >> 1;
        const std::int32_t r = (source[2] + source[6]) >> 1;
        // Each byte is read once, so a source rewritten meanwhile cannot mix two pictures
        // within a pixel pair.
        const std::uint8_t y0 = Luma(source[0], source[1], source[2]);
        const std::uint8_t y1 = Luma(source[4], source[5], source[6]);
        destination[0] = y0;
        destination[1] = Clamped(28782 * b - 22187 * g - 6595 * r + 8421376);
        destination[2] = y1;
        destination[3] = Clamped(28782 * r - 26146 * g - 2639 * b + 8421376);
    }
}

bool Accepted(std::span<const std::uint8_t> source, std::uint64_t sourceStride, std::uint32_t width,
              std::uint32_t height, std::span<std::uint8_t> destination,
              std::uint64_t destinationStride) {
    if (width == 0 || height == 0 || width % 2 != 0)
        return false;
    if (sourceStride < std::uint64_t{width} * 4 || destinationStride < std::uint64_t{width} * 2)
        return false;
    return !ProductExceeds(sourceStride, height, source.size()) &&
           !ProductExceeds(destinationStride, height, destination.size());
}

// Pixels a row is converted in at a time, so that the luma and chroma of a stretch stay in
// the cache between the row functions and the interleaving.
constexpr std::uint32_t kChunkPixels = 256;

void ConvertRowWith(const Nv12RowFunctions& rows, const std::uint8_t* source, std::uint32_t width,
                    std::uint8_t* destination) {
    std::uint8_t luma[kChunkPixels];
    std::uint8_t chroma[kChunkPixels];
    for (std::uint32_t x = 0; x < width; x += kChunkPixels) {
        const std::uint32_t pixels = std::min(kChunkPixels, width - x);
        const std::uint8_t* bgra = source + std::size_t{x} * 4;
        rows.luma(bgra, luma, pixels);
        rows.chroma(bgra, bgra, chroma, pixels);
        std::uint8_t* out = destination + std::size_t{x} * 2;
        for (std::uint32_t i = 0; i < pixels; i += 2, out += 4) {
            out[0] = luma[i];
            out[1] = chroma[i];
            out[2] = luma[i + 1];
            out[3] = chroma[i + 1];
        }
    }
}

}  // namespace

bool ConvertBgraToYuy2Reference(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                                std::uint32_t width, std::uint32_t height,
                                std::span<std::uint8_t> destination,
                                std::uint64_t destinationStride) {
    if (!Accepted(source, sourceStride, width, height, destination, destinationStride))
        return false;
    for (std::uint32_t row = 0; row < height; ++row) {
        ConvertRow(source.data() + row * sourceStride, width,
                   destination.data() + row * destinationStride);
    }
    return true;
}

bool ConvertBgraToYuy2With(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    if (!Accepted(source, sourceStride, width, height, destination, destinationStride))
        return false;
    for (std::uint32_t row = 0; row < height; ++row) {
        ConvertRowWith(rows, source.data() + row * sourceStride, width,
                       destination.data() + row * destinationStride);
    }
    return true;
}

bool ConvertBgraToYuy2(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    return ConvertBgraToYuy2With(SelectedNv12Rows(), source, sourceStride, width, height,
                                 destination, destinationStride);
}

}  // namespace velmora::kest::camera
