// Pictures in every pixel format of the SDK, built byte by byte from the formats' published
// layouts (not with libyuv), with row padding of junk bytes; and the colours a YUV sample
// stands for, from the matrices' published formulas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "producer/kest_producer.h"

namespace velmora::kest::camera::testing {

// The value of one pixel: red, green, blue, alpha for the RGB formats; Y, U, V for YUV
// (chroma taken at the top left pixel of each chroma block); the first byte for GRAY8.
struct Sample {
    std::uint8_t c0 = 0, c1 = 0, c2 = 0, c3 = 255;
};
using PixelSource = std::function<Sample(std::uint32_t x, std::uint32_t y)>;

struct TestPicture {
    KestProducerPicture picture{};
    std::vector<std::uint8_t> planes[3];
};

// Every row of every plane is followed by `padding` bytes of junk.
TestPicture MakePicture(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height,
                        const PixelSource& source, std::size_t padding = 0);

// Four flat quadrants: top left, top right, bottom left, bottom right; all four alike for a
// flat picture. Rows are copied where they repeat, so that large pictures are quick to make.
TestPicture MakeQuadrantPicture(KestProducerPixelFormat format, std::uint32_t width,
                                std::uint32_t height, const Sample (&quadrants)[4],
                                std::size_t padding = 0);

// The same picture with `padding` bytes of other junk after every row.
TestPicture Repadded(const TestPicture& picture, std::size_t padding);

bool IsYuvFormat(KestProducerPixelFormat format);
const char* FormatName(KestProducerPixelFormat format);

struct Bgra {
    std::uint8_t blue, green, red, alpha;
};

// Y, U, V as the matrix and range define them, rounded and clamped to 8 bits.
Bgra ColourOfYuv(std::uint8_t y, std::uint8_t u, std::uint8_t v, KestProducerYuvMatrix matrix,
                 KestProducerYuvRange range);
// The colour a pixel stands for in `format` (alpha 255 except for BGRA and RGBA).
Bgra ColourOf(KestProducerPixelFormat format, const Sample& sample,
              KestProducerYuvMatrix matrix = KEST_PRODUCER_MATRIX_BT709,
              KestProducerYuvRange range = KEST_PRODUCER_RANGE_LIMITED);

inline constexpr KestProducerPixelFormat kAllFormats[] = {
    KEST_PRODUCER_FORMAT_BGRA,  KEST_PRODUCER_FORMAT_RGBA,  KEST_PRODUCER_FORMAT_BGR24,
    KEST_PRODUCER_FORMAT_RGB24, KEST_PRODUCER_FORMAT_GRAY8, KEST_PRODUCER_FORMAT_I420,
    KEST_PRODUCER_FORMAT_NV12,  KEST_PRODUCER_FORMAT_YUY2,  KEST_PRODUCER_FORMAT_UYVY,
    KEST_PRODUCER_FORMAT_I422,  KEST_PRODUCER_FORMAT_I444,  KEST_PRODUCER_FORMAT_I400,
};

}  // namespace velmora::kest::camera::testing
