// The picture format the camera works in (the channel's BGRA frame), and its two sample
// layouts.
#pragma once

#include <cstdint>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {

inline constexpr std::uint32_t kFrameRateNumerator = 60;
inline constexpr std::uint32_t kFrameRateDenominator = 1;

// BGRA staging frame and RGB32 samples: the channel's frame layout.
inline constexpr std::uint32_t kStagingStride = kFrameStride;
inline constexpr std::uint32_t kStagingFrameBytes = kFrameBytes;

// NV12 samples: luma rows of 1920 bytes, then the interleaved chroma rows.
inline constexpr std::uint32_t kNv12Stride = kFrameWidth;
inline constexpr std::uint32_t kNv12SampleBytes = kNv12Stride * (kFrameHeight + kFrameHeight / 2);

// How a sample's picture lies in its 2D buffer: rows of `rowBytes` over all planes, packed
// into `packedLength` bytes, the buffer's current length.
struct SampleLayout {
    std::uint32_t fourCc;
    std::uint32_t rowBytes;
    std::uint32_t rows;
    std::uint32_t packedLength;
};

// 'NV12', and D3DFMT_X8R8G8B8 for 32-bit RGB, as MFCreate2DMediaBuffer names them.
inline constexpr SampleLayout kNv12Layout = {0x3231564E, kNv12Stride,
                                             kFrameHeight + kFrameHeight / 2, kNv12SampleBytes};
inline constexpr SampleLayout kRgb32Layout = {22, kStagingStride, kFrameHeight, kStagingFrameBytes};

// 100-nanosecond units: one sixtieth of a second, rounded down.
inline constexpr std::int64_t kSampleDuration = 166666;

}  // namespace velmora::kest::camera
