// The pictures the producer helper publishes, and how a client tells them apart from each
// other and from the placeholder, in either sample format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::kest::camera::testing {

// The camera's picture as a client knows it from the media types it offers.
inline constexpr std::uint32_t kPictureWidth = 1920;
inline constexpr std::uint32_t kPictureHeight = 1080;
inline constexpr std::size_t kBgraStride = std::size_t{kPictureWidth} * 4;
inline constexpr std::size_t kBgraBytes = kBgraStride * kPictureHeight;
inline constexpr std::size_t kNv12Bytes = std::size_t{kPictureWidth} * (kPictureHeight * 3 / 2);

// Frame k (k >= 1) carries k in a band of 32 black or white blocks across its top rows;
// pure black and white keep their luma far apart through the conversion, so the number
// reads back from an NV12 sample as well. Below the band every channel, alpha included,
// varies with the position and the frame number.
void PaintNumberedFrame(std::span<std::uint8_t> picture, std::uint32_t frame);

// The number in the band of a 1920x1080 BGRA or NV12 picture. The placeholder, dark grey or
// black at the top, reads as 0, which no published frame carries.
std::uint32_t FrameNumberOfBgra(std::span<const std::uint8_t> picture);
std::uint32_t FrameNumberOfNv12(std::span<const std::uint8_t> picture);

}  // namespace velmora::kest::camera::testing
