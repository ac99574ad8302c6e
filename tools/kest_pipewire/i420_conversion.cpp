/*
 * Computes where the three planes of a picture lie in one block and fills them from a
 * four-byte-per-pixel source. ConvertToI420 checks the dimensions, the stride and both buffer
 * sizes first, and uses I420LayoutOf for the sizes and plane offsets, so libyuv only gets pointers
 * and ints that were checked here.
 */
#include "tools/kest_pipewire/i420_conversion.h"

#include <libyuv/convert.h>

#include <limits>

namespace velmora::kest::camera::pipewire {

I420Layout I420LayoutOf(std::uint32_t width, std::uint32_t height) {
    I420Layout layout;
    layout.lumaStride = width;
    layout.chromaStride = width / 2;
    layout.lumaBytes = std::size_t{width} * height;
    // For 1920 x 1080 luma takes 2073600 bytes and each chroma plane 960 * 540 = 518400, 3110400
    // in total.
    layout.chromaBytes = layout.chromaStride * (height / 2);
    layout.totalBytes = layout.lumaBytes + 2 * layout.chromaBytes;
    return layout;
}

bool ConvertToI420(std::span<const std::uint8_t> source, std::int64_t sourceStride,
                   std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> destination,
                   std::size_t& written) {
    written = 0;
    // Keeps four times the width, and the height with either sign, within the int that libyuv
    // takes.
    constexpr std::uint32_t kLargest = std::numeric_limits<int>::max() / 4;
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 || width > kLargest ||
        height > kLargest)
        return false;
    const std::uint64_t rowBytes = std::uint64_t{width} * 4;
    const std::uint64_t step = sourceStride < 0 ? static_cast<std::uint64_t>(-sourceStride)
                                                : static_cast<std::uint64_t>(sourceStride);
    if (step < rowBytes || step > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return false;
    // The last row needs only its own bytes, not a whole stride.
    if (source.size() < step * (height - 1) + rowBytes)
        return false;
    const I420Layout layout = I420LayoutOf(width, height);
    if (destination.size() < layout.totalBytes)
        return false;
    // The planes follow each other without padding, so the size check above covers all three.
    std::uint8_t* luma = destination.data();
    std::uint8_t* blue = luma + layout.lumaBytes;
    std::uint8_t* red = blue + layout.chromaBytes;
    // A negative height makes libyuv read the rows from the last stored one up.
    const int rows = sourceStride < 0 ? -static_cast<int>(height) : static_cast<int>(height);
    if (libyuv::ARGBToI420(
            source.data(), static_cast<int>(step), luma, static_cast<int>(layout.lumaStride), blue,
            static_cast<int>(layout.chromaStride), red, static_cast<int>(layout.chromaStride),
            static_cast<int>(width), rows) != 0)
        return false;
    written = layout.totalBytes;
    return true;
}

}  // namespace velmora::kest::camera::pipewire
