// The camera's RGB32 picture as I420 in BT.601 limited range, for the consumers that read
// every YUV picture with that matrix whatever colorimetry a format states (Chromium and
// Firefox do; both take I420 when it is offered). libyuv's ARGBToI420 is BT.601 limited range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::kest::camera::pipewire {

// Three planes, one after another in one block: luma at a stride of the width, then each
// chroma plane at half of it.
struct I420Layout {
    std::size_t lumaStride = 0;
    std::size_t chromaStride = 0;
    std::size_t lumaBytes = 0;
    std::size_t chromaBytes = 0;
    std::size_t totalBytes = 0;
};
// Width and height are even, as every camera mode's are.
I420Layout I420LayoutOf(std::uint32_t width, std::uint32_t height);

// Converts the picture of `width` x `height` BGRA pixels (Media Foundation's RGB32) at
// `sourceStride`, negative when its rows are stored bottom-up; false, with nothing written,
// when the source holds fewer bytes than the picture or the destination fewer than the
// layout. `written` is the layout's total.
bool ConvertToI420(std::span<const std::uint8_t> source, std::int64_t sourceStride,
                   std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> destination,
                   std::size_t& written);

}  // namespace velmora::kest::camera::pipewire
