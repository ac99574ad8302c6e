#include "picture/band_shrink.h"

#include <libyuv/scale_argb.h>

#include <cstring>
#include <limits>

#include "picture/nv12_rows.h"
#include "picture/picture_copy.h"
#include "picture/shrink_two_thirds.h"
#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {
namespace {

constexpr std::uint64_t kBytesPerPixel = 4;
// Source rows of a band, with the shrunk rows beside them, stay well inside a core's own
// cache.
constexpr std::uint64_t kBandSourceBytes = 256 * 1024;

// a * b > limit, decided without forming a product that could wrap.
bool ProductExceeds(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
    return b != 0 && a > limit / b;
}

std::uint64_t RowBytesOf(PictureFormat format, std::uint32_t width) {
    switch (format) {
        case PictureFormat::Nv12:
            return width;
        case PictureFormat::Yuy2:
            return std::uint64_t{width} * 2;
        case PictureFormat::Bgra:
            break;
    }
    return std::uint64_t{width} * kBytesPerPixel;
}

std::uint64_t RowCountOf(PictureFormat format, std::uint32_t height) {
    return format == PictureFormat::Nv12 ? std::uint64_t{height} + height / 2 : height;
}

bool PictureFits(std::span<std::uint8_t> bytes, std::uint64_t stride, const ShrinkTargets& t) {
    return stride >= RowBytesOf(t.format, t.size.width) &&
           !ProductExceeds(stride, RowCountOf(t.format, t.size.height), bytes.size());
}

bool Accepted(std::span<const std::uint8_t> source, std::uint64_t sourceStride, PictureSize from,
              const ShrinkTargets& t) {
    constexpr std::uint64_t kIntLimit = std::numeric_limits<int>::max();
    if (from.width == 0 || from.height == 0 || t.size.width == 0 || t.size.height == 0)
        return false;
    if (t.size.width > from.width || t.size.height > from.height || t.size.width % 2 != 0)
        return false;
    if (t.format == PictureFormat::Nv12 && t.size.height % 2 != 0)
        return false;
    // libyuv takes sizes and strides as int.
    if (from.width > kIntLimit / kBytesPerPixel || from.height > kIntLimit ||
        sourceStride > kIntLimit || t.destinationStride > kIntLimit)
        return false;
    if (sourceStride < from.width * kBytesPerPixel ||
        ProductExceeds(sourceStride, from.height, source.size()))
        return false;
    if (!PictureFits(t.destination, t.destinationStride, t))
        return false;
    if (!t.second.empty() && !PictureFits(t.second, t.secondStride, t))
        return false;
    return t.sourceCopy.empty() || !ProductExceeds(sourceStride, from.height, t.sourceCopy.size());
}

// Shrunk rows a band makes: even (NV12 takes row pairs), a divisor of the height, and behind
// a whole number of source rows, so that each band's shrink starts where the whole
// picture's would and gives its rows byte for byte. The largest within the cache budget;
// the whole picture where none is.
std::uint32_t BandRows(PictureSize from, PictureSize to, std::uint64_t sourceStride) {
    std::uint32_t chosen = to.height;
    for (std::uint32_t rows = 2; rows < to.height; rows += 2) {
        const std::uint64_t sourceRows = std::uint64_t{from.height} * rows;
        if (to.height % rows != 0 || sourceRows % to.height != 0)
            continue;
        if (sourceRows / to.height * sourceStride > kBandSourceBytes)
            break;
        chosen = rows;
    }
    return chosen;
}

bool IsTwoThirds(PictureSize from, PictureSize to) {
    return std::uint64_t{to.width} * 3 == std::uint64_t{from.width} * 2 &&
           std::uint64_t{to.height} * 3 == std::uint64_t{from.height} * 2;
}

// The bytes between the rows of `rows` source rows, which the two-thirds shrink does not
// copy.
void CopyRowGaps(const std::uint8_t* from, std::uint8_t* to, std::uint64_t stride,
                 std::uint64_t rowBytes, std::uint64_t rows) {
    if (stride == rowBytes)
        return;
    for (std::uint64_t row = 0; row < rows; ++row)
        std::memcpy(to + row * stride + rowBytes, from + row * stride + rowBytes,
                    stride - rowBytes);
}

void CopyRows(const std::uint8_t* from, std::uint64_t fromStride, std::uint8_t* to,
              std::uint64_t toStride, std::uint64_t rowBytes, std::uint64_t rows) {
    for (std::uint64_t row = 0; row < rows; ++row)
        std::memcpy(to + row * toStride, from + row * fromStride, rowBytes);
}

// The band's rows of the picture, from `destination` to `second`.
void CopyBandToSecond(const ShrinkTargets& t, std::uint32_t first, std::uint32_t count) {
    const std::uint64_t rowBytes = RowBytesOf(t.format, t.size.width);
    CopyRows(t.destination.data() + first * t.destinationStride, t.destinationStride,
             t.second.data() + first * t.secondStride, t.secondStride, rowBytes, count);
    if (t.format == PictureFormat::Nv12) {
        const std::uint64_t chromaFrom = std::uint64_t{t.size.height} + first / 2;
        CopyRows(t.destination.data() + chromaFrom * t.destinationStride, t.destinationStride,
                 t.second.data() + chromaFrom * t.secondStride, t.secondStride, rowBytes,
                 count / 2);
    }
}

// Converts shrunk rows [first, first + count) of the picture into the picture and, when
// there is one, the second picture, in one pass over the band.
void ConvertBand(const std::uint8_t* shrunk, std::uint64_t shrunkStride, const ShrinkTargets& t,
                 std::uint32_t first, std::uint32_t count) {
    std::uint8_t* picture = t.destination.data() + first * t.destinationStride;
    std::uint8_t* second = t.second.empty() ? nullptr : t.second.data() + first * t.secondStride;
    if (t.format == PictureFormat::Yuy2) {
        RunYuy2Pass(SelectedYuy2Rows(), {shrunk, shrunkStride, t.size.width, count, picture,
                                         t.destinationStride, second, t.secondStride, nullptr});
        return;
    }
    // The chroma rows of the band lie past all the luma rows. A pass writes a second NV12
    // picture at the picture's own stride only; at another, it is copied afterwards.
    const bool sameStride = t.secondStride == t.destinationStride;
    const std::uint64_t chromaOffset =
        (std::uint64_t{t.size.height} - first + first / 2) * t.destinationStride;
    RunNv12Pass(SelectedNv12Rows(),
                {shrunk, shrunkStride, t.size.width, count, picture, sameStride ? second : nullptr,
                 t.destinationStride, nullptr, chromaOffset});
    if (second != nullptr && !sameStride)
        CopyBandToSecond(t, first, count);
}

}  // namespace

bool BandShrinker::ShrinkAndConvert(std::span<const std::uint8_t> source,
                                    std::uint64_t sourceStride, PictureSize sourceSize,
                                    const ShrinkTargets& t) {
    if (!Accepted(source, sourceStride, sourceSize, t))
        return false;
    const std::uint32_t bandRows = BandRows(sourceSize, t.size, sourceStride);
    const std::uint32_t sourceRows =
        static_cast<std::uint32_t>(std::uint64_t{sourceSize.height} * bandRows / t.size.height);
    const std::uint64_t bandBytes = std::uint64_t{sourceRows} * sourceStride;
    const std::uint64_t shrunkStride = std::uint64_t{t.size.width} * kBytesPerPixel;
    // The two-thirds shrink copies from its own reads; the others copy a band first. Sized
    // whether or not this call copies, so that a later call with a copy allocates nothing.
    const bool twoThirds = IsTwoThirds(sourceSize, t.size);
    if (!twoThirds && !band_.GrowTo(bandBytes))
        return false;
    if (t.format != PictureFormat::Bgra && !shrunk_.GrowTo(shrunkStride * bandRows))
        return false;
    for (std::uint32_t first = 0; first < t.size.height; first += bandRows) {
        const std::uint64_t offset = std::uint64_t{first / bandRows} * bandBytes;
        const std::uint8_t* rows = source.data() + offset;
        if (!twoThirds && !t.sourceCopy.empty()) {
            CopyPicture(source.subspan(offset, bandBytes), t.sourceCopy.subspan(offset, bandBytes),
                        band_.Bytes());
            rows = band_.Data();
        }
        // A BGRA picture is shrunk straight into place; the others go through the band.
        std::uint8_t* into = shrunk_.Data();
        std::uint64_t intoStride = shrunkStride;
        if (t.format == PictureFormat::Bgra) {
            into = t.destination.data() + first * t.destinationStride;
            intoStride = t.destinationStride;
        }
        if (twoThirds) {
            std::uint8_t* copy = t.sourceCopy.empty() ? nullptr : t.sourceCopy.data() + offset;
            const bool last = first + bandRows == t.size.height;
            SelectedShrinkTwoThirds()({rows, sourceStride, into, intoStride, t.size.width,
                                       bandRows / 2, copy, last ? nullptr : rows + bandBytes});
            if (copy != nullptr) {
                CopyRowGaps(rows, copy, sourceStride,
                            std::uint64_t{sourceSize.width} * kBytesPerPixel, sourceRows);
            }
        } else {
            libyuv::ARGBScale(rows, static_cast<int>(sourceStride),
                              static_cast<int>(sourceSize.width), static_cast<int>(sourceRows),
                              into, static_cast<int>(intoStride), static_cast<int>(t.size.width),
                              static_cast<int>(bandRows), libyuv::kFilterBox);
        }
        if (t.format != PictureFormat::Bgra) {
            ConvertBand(into, intoStride, t, first, bandRows);
        } else if (!t.second.empty()) {
            CopyBandToSecond(t, first, bandRows);
        }
    }
    return true;
}

}  // namespace velmora::kest::camera
