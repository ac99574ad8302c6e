// Conversions of the camera's pictures for the host's files: plain BT.709 limited-range
// arithmetic, precise enough to look at, not bit-exact with the camera's own conversion.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera::host {

inline constexpr std::uint32_t kPictureWidth = 1920;
inline constexpr std::uint32_t kPictureHeight = 1080;
inline constexpr std::uint32_t kNv12Bytes = kPictureWidth * kPictureHeight * 3 / 2;
inline constexpr std::uint32_t kRgb32Bytes = kPictureWidth * kPictureHeight * 4;
inline constexpr std::uint32_t kBgr24Bytes = kPictureWidth * kPictureHeight * 3;
inline constexpr std::uint32_t kLumaBytes = kPictureWidth * kPictureHeight;
inline constexpr std::uint32_t kChromaPlaneBytes = kLumaBytes / 4;

// NV12 (stride 1920) to 3-byte blue, green, red pixels, for snapshots.
void Nv12ToBgr24(std::span<const std::uint8_t> nv12, std::span<std::uint8_t> bgr);
// 32-bit blue, green, red, x pixels to 3-byte ones; the fourth byte is dropped.
void Rgb32ToBgr24(std::span<const std::uint8_t> rgb32, std::span<std::uint8_t> bgr);

// The interleaved chroma plane of NV12 split into Cb and Cr planes.
void DeinterleaveChroma(std::span<const std::uint8_t> interleaved, std::span<std::uint8_t> cb,
                        std::span<std::uint8_t> cr);
// 32-bit pixels to 4:2:0 planes (luma, Cb, Cr), chroma from the 2x2 average.
void Rgb32ToPlanes(std::span<const std::uint8_t> rgb32, std::span<std::uint8_t> luma,
                   std::span<std::uint8_t> cb, std::span<std::uint8_t> cr);

}  // namespace velmora::kest::camera::host
