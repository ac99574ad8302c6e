/*
 * Builds test pictures in each pixel format from a function giving the colour at x and y, and
 * computes in floating point the BGRA colour a sample should turn into. ShapeOf describes a
 * format's planes; BuildPicture sizes and fills them from it, with WritePlaneRow laying out the
 * bytes of a row. Repadded makes the same picture with another stride. Row padding holds junk in
 * both, so a reader that takes padding for pixels gets different results.
 */
#include "tests/producer/test_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::kest::camera::testing {
namespace {

// The shifts apply to planes after the first: with shift 1 a chroma plane has one sample for two
// pixels. YUY2 and UYVY have shift 0 although their chroma is halved, because it lies in their
// single plane and WritePlaneRow does the halving.
struct Shape {
    int planes;
    std::uint32_t bytesPerPixel[3];  // for the packed formats: bytes per two pixels / 2
    std::uint32_t chromaShiftX, chromaShiftY;
};

Shape ShapeOf(KestProducerPixelFormat format) {
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
        case KEST_PRODUCER_FORMAT_RGBA:
            return {1, {4}, 0, 0};
        case KEST_PRODUCER_FORMAT_BGR24:
        case KEST_PRODUCER_FORMAT_RGB24:
            return {1, {3}, 0, 0};
        case KEST_PRODUCER_FORMAT_GRAY8:
        case KEST_PRODUCER_FORMAT_I400:
            return {1, {1}, 0, 0};
        case KEST_PRODUCER_FORMAT_I420:
            return {3, {1, 1, 1}, 1, 1};
        case KEST_PRODUCER_FORMAT_NV12:
            return {2, {1, 2}, 1, 1};
        case KEST_PRODUCER_FORMAT_YUY2:
        case KEST_PRODUCER_FORMAT_UYVY:
            return {1, {2}, 0, 0};
        case KEST_PRODUCER_FORMAT_I422:
            return {3, {1, 1, 1}, 1, 0};
        case KEST_PRODUCER_FORMAT_I444:
            return {3, {1, 1, 1}, 0, 0};
    }
    // A number outside the enumeration has no planes, so the loops over planes do nothing for it.
    return {0, {}, 0, 0};
}

// Depends on the offset alone, so it is the same in each run: offset 0 gives 165, offset 1 gives
// 128. As 37 is odd, 256 offsets in a row give 256 different bytes.
std::uint8_t Junk(std::size_t i) {
    return static_cast<std::uint8_t>(0xA5 ^ (i * 37));
}

// Rounds before limiting, halves away from zero: 254.5 gives 255 and -3.2 gives 0.
std::uint8_t Clamp(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

// Rests on the order of the enumeration: the RGB formats and GRAY8 come before I420, while I400
// comes after it and counts as YUV.
bool IsYuvFormat(KestProducerPixelFormat format) {
    return format >= KEST_PRODUCER_FORMAT_I420;
}

const char* FormatName(KestProducerPixelFormat format) {
    static const char* const names[] = {"?",    "BGRA", "RGBA", "BGR24", "RGB24", "GRAY8", "I420",
                                        "NV12", "YUY2", "UYVY", "I422",  "I444",  "I400"};
    const int index = static_cast<int>(format);
    return index > 0 && index <= 12 ? names[index] : "?";
}

namespace {

// One row of one plane, whose luma row is `y`.
void WritePlaneRow(KestProducerPixelFormat format, int plane, const Shape& shape,
                   std::uint32_t planeWidth, std::uint32_t y, const PixelSource& source,
                   std::uint8_t* row) {
    const bool chroma = plane > 0;
    for (std::uint32_t x = 0; x < planeWidth; ++x) {
        // A chroma sample is taken from the left pixel of its group, not averaged: with shift 1,
        // chroma column 3 reads pixel 6. The caller has already turned y into a luma row.
        const Sample s = source(chroma ? x << shape.chromaShiftX : x, y);
        std::uint8_t* p = row + std::size_t(x) * shape.bytesPerPixel[plane];
        switch (format) {
            case KEST_PRODUCER_FORMAT_BGRA:
                p[0] = s.c2, p[1] = s.c1, p[2] = s.c0, p[3] = s.c3;
                break;
            case KEST_PRODUCER_FORMAT_RGBA:
                p[0] = s.c0, p[1] = s.c1, p[2] = s.c2, p[3] = s.c3;
                break;
            case KEST_PRODUCER_FORMAT_BGR24:
                p[0] = s.c2, p[1] = s.c1, p[2] = s.c0;
                break;
            case KEST_PRODUCER_FORMAT_RGB24:
                p[0] = s.c0, p[1] = s.c1, p[2] = s.c2;
                break;
            case KEST_PRODUCER_FORMAT_YUY2:
            case KEST_PRODUCER_FORMAT_UYVY: {
                // Each pixel its own luma; the chroma of the pair's left pixel.
                const Sample pair = (x & 1) == 0 ? s : source(x & ~1u, y);
                // Two pixels share four bytes, Y U Y V or U Y V Y. The even pixel carries U and
                // the odd one V, both from the even pixel: in YUY2, pixel 5 writes its own luma to
                // byte 10 and the V of pixel 4 to byte 11.
                const bool yuy2 = format == KEST_PRODUCER_FORMAT_YUY2;
                p[yuy2 ? 0 : 1] = s.c0;
                p[yuy2 ? 1 : 0] = (x & 1) == 0 ? pair.c1 : pair.c2;
                break;
            }
            case KEST_PRODUCER_FORMAT_NV12:
                if (chroma) {
                    p[0] = s.c1, p[1] = s.c2;
                } else {
                    p[0] = s.c0;
                }
                break;
            default:  // one byte a sample: GRAY8, I400 and the planar YUV formats
                p[0] = plane == 0 ? s.c0 : plane == 1 ? s.c1 : s.c2;
                break;
        }
    }
}

// `band(y)` names rows that are alike: a row of the same band as the one above is copied.
TestPicture BuildPicture(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height,
                         const PixelSource& source, std::size_t padding,
                         const std::function<long(std::uint32_t)>& band) {
    TestPicture result;
    KestProducerPicture& picture = result.picture;
    picture.width = width;
    picture.height = height;
    picture.format = format;
    const Shape shape = ShapeOf(format);
    for (int plane = 0; plane < shape.planes; ++plane) {
        const bool chroma = plane > 0;
        const std::uint32_t stepX = 1u << (chroma ? shape.chromaShiftX : 0);
        const std::uint32_t stepY = 1u << (chroma ? shape.chromaShiftY : 0);
        // Rounded up so that an odd edge keeps its chroma: 641 pixels at step 2 give 321 samples.
        const std::uint32_t w = (width + stepX - 1) / stepX;
        const std::uint32_t h = (height + stepY - 1) / stepY;
        const std::size_t rowBytes = std::size_t(w) * shape.bytesPerPixel[plane];
        const std::size_t stride = rowBytes + padding;
        std::vector<std::uint8_t>& bytes = result.planes[plane];
        bytes.resize(stride * h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::size_t i = rowBytes; i < stride; ++i)
                bytes[y * stride + i] = Junk(y * stride + i);
        }
        long previousBand = -1;
        for (std::uint32_t y = 0; y < h; ++y) {
            std::uint8_t* row = bytes.data() + y * stride;
            // Asked with the luma row, so chroma planes change band at the same place in the
            // picture: at height 480, I420 chroma row 120 is luma row 240. Without a band function
            // the -1 makes each row be written from the source.
            const long rowBand = band ? band(y * stepY) : -1;
            // Row 0 has no row above it to copy. Copying rowBytes and not the stride leaves the
            // junk in the padding as it is.
            if (y > 0 && rowBand >= 0 && rowBand == previousBand)
                std::memcpy(row, row - stride, rowBytes);
            else
                WritePlaneRow(format, plane, shape, w, y * stepY, source, row);
            previousBand = rowBand;
        }
        // The picture points into the vectors of the same result and is valid only as long as they
        // are. A moved vector hands over its buffer, so returning by move keeps the pointers good.
        picture.planes[plane] = bytes.data();
        picture.strides[plane] = stride;
    }
    return result;
}

}  // namespace

TestPicture MakePicture(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height,
                        const PixelSource& source, std::size_t padding) {
    return BuildPicture(format, width, height, source, padding, nullptr);
}

TestPicture MakeQuadrantPicture(KestProducerPixelFormat format, std::uint32_t width,
                                std::uint32_t height, const Sample (&quadrants)[4],
                                std::size_t padding) {
    // The band function must split the rows exactly as the source does, or rows of the wrong
    // quadrant would be copied. With it a 7680x4320 picture asks the source for just two rows of
    // each plane.
    return BuildPicture(
        format, width, height,
        [&](std::uint32_t x, std::uint32_t y) {
            // 0 is top left, 1 top right, 2 bottom left, 3 bottom right. At an odd size the right
            // and lower parts are one pixel larger: 641 splits into 320 and 321.
            return quadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        },
        padding, [&](std::uint32_t y) { return y >= height / 2 ? 1L : 0L; });
}

TestPicture Repadded(const TestPicture& picture, std::size_t padding) {
    TestPicture result;
    // Brings over size, format and colour encoding; the plane pointers still name the old buffers
    // until the loop replaces them.
    result.picture = picture.picture;
    const Shape shape = ShapeOf(static_cast<KestProducerPixelFormat>(picture.picture.format));
    for (int plane = 0; plane < shape.planes; ++plane) {
        const std::size_t oldStride = picture.picture.strides[plane];
        // Relies on the buffer holding a full stride for the last row too, as BuildPicture makes
        // it.
        const std::size_t rows = picture.planes[plane].size() / oldStride;
        const std::uint32_t stepX = 1u << (plane > 0 ? shape.chromaShiftX : 0);
        const std::size_t rowBytes =
            std::size_t((picture.picture.width + stepX - 1) / stepX) * shape.bytesPerPixel[plane];
        const std::size_t stride = rowBytes + padding;
        std::vector<std::uint8_t>& bytes = result.planes[plane];
        bytes.resize(stride * rows);
        for (std::size_t y = 0; y < rows; ++y) {
            std::memcpy(bytes.data() + y * stride, picture.planes[plane].data() + y * oldStride,
                        rowBytes);
            // The shift by 11 makes each junk byte differ from the one BuildPicture puts at the
            // same offset, even when both paddings are equal.
            for (std::size_t i = rowBytes; i < stride; ++i)
                bytes[y * stride + i] = Junk(y * stride + i + 11);
        }
        result.picture.planes[plane] = bytes.data();
        result.picture.strides[plane] = stride;
    }
    return result;
}

Bgra ColourOfYuv(std::uint8_t y, std::uint8_t u, std::uint8_t v, KestProducerYuvMatrix matrix,
                 KestProducerYuvRange range) {
    const bool bt601 = matrix == KEST_PRODUCER_MATRIX_BT601;
    const double kr = bt601 ? 0.299 : 0.2126;
    const double kb = bt601 ? 0.114 : 0.0722;
    const bool full = range == KEST_PRODUCER_RANGE_FULL;
    // Limited range maps luma 16 to 0 and 235 to 1; values outside go below 0 or above 1 and are
    // cut off at the end.
    const double luma = full ? y / 255.0 : (y - 16) / 219.0;
    const double pb = full ? (u - 128) / 255.0 : (u - 128) / 224.0;
    const double pr = full ? (v - 128) / 255.0 : (v - 128) / 224.0;
    const double red = luma + 2 * (1 - kr) * pr;
    const double blue = luma + 2 * (1 - kb) * pb;
    // Luma is the weighted sum of red, green and blue with weights adding up to 1, so green is
    // what remains. BT.601 at full range with y 76, u 85, v 255 gives red 254, green 0, blue 0.
    const double green = (luma - kr * red - kb * blue) / (1 - kr - kb);
    return {Clamp(blue * 255), Clamp(green * 255), Clamp(red * 255), 255};
}

Bgra ColourOf(KestProducerPixelFormat format, const Sample& s, KestProducerYuvMatrix matrix,
              KestProducerYuvRange range) {
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
        case KEST_PRODUCER_FORMAT_RGBA:
            return {s.c2, s.c1, s.c0, s.c3};
        case KEST_PRODUCER_FORMAT_BGR24:
        case KEST_PRODUCER_FORMAT_RGB24:
            return {s.c2, s.c1, s.c0, 255};
        case KEST_PRODUCER_FORMAT_GRAY8:
            return {s.c0, s.c0, s.c0, 255};
        case KEST_PRODUCER_FORMAT_I400:
            // Neutral chroma gives a gray, but the range still counts: at limited range 16 becomes
            // 0, where GRAY8 keeps 16.
            return ColourOfYuv(s.c0, 128, 128, matrix, range);
        default:
            return ColourOfYuv(s.c0, s.c1, s.c2, matrix, range);
    }
}

}  // namespace velmora::kest::camera::testing
