/*
 * Describes how each pixel format lies in memory and refuses pictures that do not match.
 * CheckPicture takes the layout from LayoutOf and tests the picture's fields against it, stopping
 * at the first refusal. It reads the struct but no pixels, so whether the planes are really as
 * long as the strides imply stays the caller's duty.
 */
#include "producer/picture_layout.h"

#include <climits>

namespace velmora::kest::camera {

PictureLayout LayoutOf(std::int32_t format, std::uint32_t width) {
    const std::size_t w = width;
    // Rounded up, so a width of 5 gives 3. CheckPicture refuses odd widths for the formats that
    // use this, so for accepted pictures it is exactly half.
    const std::size_t half = (w + 1) / 2;
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
        case KEST_PRODUCER_FORMAT_RGBA:
            return {1, {w * 4}, false, false, false};
        case KEST_PRODUCER_FORMAT_BGR24:
        case KEST_PRODUCER_FORMAT_RGB24:
            return {1, {w * 3}, false, false, false};
        case KEST_PRODUCER_FORMAT_GRAY8:
            return {1, {w}, false, false, false};
        case KEST_PRODUCER_FORMAT_I420:
            return {3, {w, half, half}, true, true, true};
        case KEST_PRODUCER_FORMAT_NV12:
            // The second plane holds one U, V pair for two pixels across: width 1920 gives 960
            // pairs, again 1920 bytes.
            return {2, {w, half * 2}, true, true, true};
        case KEST_PRODUCER_FORMAT_YUY2:
        case KEST_PRODUCER_FORMAT_UYVY:
            return {1, {w * 2}, true, false, true};
        case KEST_PRODUCER_FORMAT_I422:
            return {3, {w, half, half}, true, false, true};
        case KEST_PRODUCER_FORMAT_I444:
            return {3, {w, w, w}, false, false, true};
        case KEST_PRODUCER_FORMAT_I400:
            return {1, {w}, false, false, true};
    }
    // A plane count of 0 tells CheckPicture that the format is unknown.
    return {};
}

KestProducerResult CheckPicture(const KestProducerPicture& picture) {
    const PictureLayout layout = LayoutOf(picture.format, picture.width);
    if (layout.planeCount == 0)
        return KEST_PRODUCER_UNKNOWN_FORMAT;
    const std::int32_t matrix = picture.matrix;
    const std::int32_t range = picture.range;
    if ((matrix != KEST_PRODUCER_MATRIX_BT709 && matrix != KEST_PRODUCER_MATRIX_BT601) ||
        (range != KEST_PRODUCER_RANGE_LIMITED && range != KEST_PRODUCER_RANGE_FULL))
        return KEST_PRODUCER_UNKNOWN_COLOR_ENCODING;
    if (picture.width < KEST_PRODUCER_MIN_SIDE || picture.height < KEST_PRODUCER_MIN_SIDE)
        return KEST_PRODUCER_BAD_SIZE;
    if (picture.width > KEST_PRODUCER_MAX_WIDTH || picture.height > KEST_PRODUCER_MAX_HEIGHT)
        return KEST_PRODUCER_PICTURE_TOO_LARGE;
    if ((layout.evenWidth && picture.width % 2 != 0) ||
        (layout.evenHeight && picture.height % 2 != 0))
        return KEST_PRODUCER_BAD_SIZE;
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        if (picture.planes[plane] == nullptr)
            return KEST_PRODUCER_NULL_PLANE;
    }
    // libyuv takes strides as int and finds rows by multiplying a row number by the stride
    // in int, so every row of a plane must lie within INT32_MAX bytes of its start.
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        // Chroma planes have fewer rows only where height is halved too: at height 1080, 540 for
        // I420 but 1080 for I422. The size tests above keep this at 1 or more, so the division
        // below is never by zero.
        const std::size_t rows =
            plane > 0 && layout.evenHeight ? picture.height / 2 : picture.height;
        // With 1080 rows the largest stride accepted is 2147483647 / 1080 = 1988410 bytes.
        // Dividing the limit, rather than multiplying stride by rows, keeps a huge stride from
        // wrapping around.
        if (picture.strides[plane] < layout.rowBytes[plane] ||
            picture.strides[plane] > static_cast<std::size_t>(INT32_MAX) / rows)
            return KEST_PRODUCER_BAD_STRIDE;
    }
    return KEST_PRODUCER_OK;
}

}  // namespace velmora::kest::camera
