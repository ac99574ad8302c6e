// The picture format the camera works in (the channel's BGRA frame), the modes it offers
// and how each mode's sample lies in its buffer.
#pragma once

#include <array>
#include <cstdint>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {

// BGRA staging frame: the channel's frame layout.
inline constexpr std::uint32_t kStagingStride = kFrameStride;
inline constexpr std::uint32_t kStagingFrameBytes = kFrameBytes;

enum class SampleFormat { Nv12, Rgb32, Yuy2 };

// How a sample's picture lies in its 2D buffer: a picture of width x height in `fourCc`,
// rows of `rowBytes` over all planes, packed into `packedLength` bytes, the buffer's
// current length.
struct SampleLayout {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t fourCc;
    std::uint32_t rowBytes;
    std::uint32_t rows;
    std::uint32_t packedLength;
};

// One offered type: a size at a frame rate of framesPerSecond/1 in one format.
struct VideoMode {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t framesPerSecond;
    SampleFormat format;
};

// 'NV12' and 'YUY2', and D3DFMT_X8R8G8B8 for 32-bit RGB, as MFCreate2DMediaBuffer names them.
inline constexpr std::uint32_t kNv12FourCc = 0x3231564E;
inline constexpr std::uint32_t kYuy2FourCc = 0x32595559;
inline constexpr std::uint32_t kRgb32FourCc = 22;

constexpr SampleLayout LayoutOf(const VideoMode& mode) {
    const std::uint32_t w = mode.width;
    const std::uint32_t h = mode.height;
    switch (mode.format) {
        case SampleFormat::Nv12:
            return {w, h, kNv12FourCc, w, h + h / 2, w * (h + h / 2)};
        case SampleFormat::Yuy2:
            return {w, h, kYuy2FourCc, w * 2, h, w * 2 * h};
        case SampleFormat::Rgb32:
            break;
    }
    return {w, h, kRgb32FourCc, w * 4, h, w * 4 * h};
}

// 100-nanosecond units, rounded down: 166666 at 60 fps, 333333 at 30.
constexpr std::int64_t SampleDurationOf(const VideoMode& mode) {
    return 10'000'000 / mode.framesPerSecond;
}

// The offered types in the order of the stream descriptor: the first two are the original
// 1080p60 pair, so clients that know only those find them where they always were.
inline constexpr std::array<VideoMode, 15> kVideoModes = {{
    {1920, 1080, 60, SampleFormat::Nv12},
    {1920, 1080, 60, SampleFormat::Rgb32},
    {1920, 1080, 60, SampleFormat::Yuy2},
    {1920, 1080, 30, SampleFormat::Nv12},
    {1920, 1080, 30, SampleFormat::Rgb32},
    {1920, 1080, 30, SampleFormat::Yuy2},
    {1280, 720, 60, SampleFormat::Nv12},
    {1280, 720, 60, SampleFormat::Rgb32},
    {1280, 720, 60, SampleFormat::Yuy2},
    {1280, 720, 30, SampleFormat::Nv12},
    {1280, 720, 30, SampleFormat::Rgb32},
    {1280, 720, 30, SampleFormat::Yuy2},
    {640, 360, 30, SampleFormat::Nv12},
    {640, 360, 30, SampleFormat::Rgb32},
    {640, 360, 30, SampleFormat::Yuy2},
}};

inline constexpr const VideoMode& kDefaultMode = kVideoModes[0];

inline constexpr SampleLayout kNv12Layout = LayoutOf(kVideoModes[0]);
inline constexpr SampleLayout kRgb32Layout = LayoutOf(kVideoModes[1]);
inline constexpr std::uint32_t kNv12Stride = kNv12Layout.rowBytes;
inline constexpr std::uint32_t kNv12SampleBytes = kNv12Layout.packedLength;

}  // namespace velmora::kest::camera
