// Conversions of the camera's pictures for the host's files: plain BT.709 limited-range
// arithmetic, precise enough to look at, not bit-exact with the camera's own conversion.
// Pictures are tightly packed, of even width and height; a picture smaller than its size
// says, or a target too small for it, leaves the target untouched.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera::host {

// NV12 (stride `width`) to 3-byte blue, green, red pixels, for snapshots.
void Nv12ToBgr24(std::span<const std::uint8_t> nv12, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> bgr);
// YUY2 (Y0 U Y1 V) to 3-byte pixels.
void Yuy2ToBgr24(std::span<const std::uint8_t> yuy2, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> bgr);
// 32-bit blue, green, red, x pixels to 3-byte ones; the fourth byte is dropped.
void Rgb32ToBgr24(std::span<const std::uint8_t> rgb32, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> bgr);

// The interleaved chroma plane of NV12 split into Cb and Cr planes of `cb.size()` each.
void DeinterleaveChroma(std::span<const std::uint8_t> interleaved, std::span<std::uint8_t> cb,
                        std::span<std::uint8_t> cr);
// 32-bit pixels to 4:2:0 planes (luma, Cb, Cr), chroma from the 2x2 average.
void Rgb32ToPlanes(std::span<const std::uint8_t> rgb32, std::uint32_t width, std::uint32_t height,
                   std::span<std::uint8_t> luma, std::span<std::uint8_t> cb,
                   std::span<std::uint8_t> cr);
// YUY2 split into 4:2:2 planes: luma, then Cb and Cr of half the width and the full height.
void Yuy2ToPlanes(std::span<const std::uint8_t> yuy2, std::span<std::uint8_t> luma,
                  std::span<std::uint8_t> cb, std::span<std::uint8_t> cr);

}  // namespace velmora::kest::camera::host
