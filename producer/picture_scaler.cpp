/*
 * Fits a picture into the output frame by painting bars around its placement, then scaling and
 * converting the pixels into the rectangle that is left. Working memory is sized first from the
 * picture's format and placement, and rendering then takes the same decisions again and writes
 * into that memory without checking it. RGB is either filtered as whole pixels or split into byte
 * planes, grey is scaled as one plane, and YUV is scaled plane by plane before its colours are
 * converted. A change to a condition on one side, sizing or rendering, therefore needs the same
 * change on the other.
 */
#include "producer/picture_scaler.h"

#include <algorithm>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

#include "channel/frame_channel_layout.h"
#include "producer/argb_bilinear_scale.h"
#include "producer/flat_plane_scale.h"

namespace velmora::kest::camera {
namespace {

// The frame's stride as an int, the type libyuv takes for strides.
constexpr int kStride = static_cast<int>(kFrameStride);
// Opaque black as libyuv's ARGB word: the bytes 0, 0, 0, 255.
constexpr std::uint32_t kBarColour = 0xFF000000u;

// One picture's planes as libyuv takes them.
struct Planes {
    // Borrowed and read only: these point at the caller's picture or into working memory.
    const std::uint8_t* data[3] = {};
    int stride[3] = {};
};

// Planes laid one after the other into working memory: luma of width x height, then two
// chroma planes of chromaWidth x chromaHeight (or one of twice chromaWidth for NV12).
struct OwnPlanes {
    // Entries the layout does not use stay null with stride 0: the last two for luma alone, the
    // last one for interleaved chroma.
    std::uint8_t* data[3] = {};
    int stride[3] = {};
};

// None is luma alone, Quarter halves chroma both ways, HalfWidth halves it across only, and Full
// keeps it at luma size. Interleaved has Quarter's chroma size, but both chroma samples sit side
// by side in one plane.
enum class Chroma { None, Quarter, HalfWidth, Full, Interleaved };

struct ChromaSize {
    int width, height;
};

// Size of one chroma plane, counted in samples. Halves round up, so the last column or row of an
// odd size still has chroma: 5x3 luma in Quarter gives 3x2. For Interleaved the width counts
// pairs, so a row takes twice as many bytes.
ChromaSize ChromaOf(Chroma chroma, int width, int height) {
    switch (chroma) {
        case Chroma::None:
            return {0, 0};
        case Chroma::Quarter:
        case Chroma::Interleaved:
            return {(width + 1) / 2, (height + 1) / 2};
        case Chroma::HalfWidth:
            return {(width + 1) / 2, height};
        case Chroma::Full:
            return {width, height};
    }
    return {0, 0};
}

// Bytes that LayPlanes needs for the same arguments. 1920x1080 in Quarter takes 2073600 for luma
// and 2 * 960 * 540 = 1036800 for chroma, 3110400 in all. Interleaved comes to the same total, as
// its single chroma plane has rows twice as wide.
std::size_t PlanesBytes(Chroma chroma, int width, int height) {
    const ChromaSize c = ChromaOf(chroma, width, height);
    return std::size_t(width) * std::size_t(height) +
           2 * std::size_t(c.width) * std::size_t(c.height);
}

// Only works out pointers and strides; no pixel is written. Rows are packed without padding, so a
// stride equals the row's bytes. 4x4 in Quarter puts luma at offset 0 and the chroma planes at 16
// and 20, ending at 24, which is what PlanesBytes returns.
OwnPlanes LayPlanes(std::uint8_t* memory, Chroma chroma, int width, int height) {
    const ChromaSize c = ChromaOf(chroma, width, height);
    OwnPlanes planes;
    planes.data[0] = memory;
    planes.stride[0] = width;
    std::uint8_t* next = memory + std::size_t(width) * std::size_t(height);
    if (chroma == Chroma::Interleaved) {
        planes.data[1] = next;
        planes.stride[1] = 2 * c.width;
    } else if (chroma != Chroma::None) {
        planes.data[1] = next;
        planes.data[2] = next + std::size_t(c.width) * std::size_t(c.height);
        planes.stride[1] = planes.stride[2] = c.width;
    }
    return planes;
}

// A read-only view of the same memory, so planes just written can be passed on as the next step's
// input. No pixels are copied.
Planes AsSource(const OwnPlanes& own) {
    Planes planes;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = own.data[i];
        planes.stride[i] = own.stride[i];
    }
    return planes;
}

// Copies all three entries whatever the format uses; which of them are read is decided later by
// the chroma layout.
Planes PlanesOf(const KestProducerPicture& picture) {
    Planes planes;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = static_cast<const std::uint8_t*>(picture.planes[i]);
        planes.stride[i] = static_cast<int>(picture.strides[i]);
    }
    return planes;
}

// How each YUV format reaches the frame: the chroma layout it is scaled in (packed 4:2:2 is
// split into planes first).
Chroma ChromaLayoutOf(KestProducerPixelFormat format) {
    switch (format) {
        case KEST_PRODUCER_FORMAT_I420:
            return Chroma::Quarter;
        case KEST_PRODUCER_FORMAT_NV12:
            return Chroma::Interleaved;
        case KEST_PRODUCER_FORMAT_I422:
        case KEST_PRODUCER_FORMAT_YUY2:
        case KEST_PRODUCER_FORMAT_UYVY:
            return Chroma::HalfWidth;
        case KEST_PRODUCER_FORMAT_I444:
            return Chroma::Full;
        // RGB, GRAY8 and I400 all end up here, so None by itself does not tell whether a picture
        // is YUV.
        default:
            return Chroma::None;
    }
}

bool IsPackedYuv(KestProducerPixelFormat format) {
    return format == KEST_PRODUCER_FORMAT_YUY2 || format == KEST_PRODUCER_FORMAT_UYVY;
}

bool IsPackedRgb(KestProducerPixelFormat format) {
    return format == KEST_PRODUCER_FORMAT_BGR24 || format == KEST_PRODUCER_FORMAT_RGB24;
}

bool IsRgb(KestProducerPixelFormat format) {
    return format == KEST_PRODUCER_FORMAT_BGRA || format == KEST_PRODUCER_FORMAT_RGBA ||
           IsPackedRgb(format);
}

// I400 is named because its chroma layout is None, like that of RGB. GRAY8 is left out on purpose
// of this test: it is converted without a matrix or range, on its own path in Render.
bool IsYuv(KestProducerPixelFormat format) {
    return ChromaLayoutOf(format) != Chroma::None || format == KEST_PRODUCER_FORMAT_I400;
}

const libyuv::YuvConstants* ConstantsOf(const KestProducerPicture& picture) {
    const bool full = picture.range == KEST_PRODUCER_RANGE_FULL;
    if (picture.matrix == KEST_PRODUCER_MATRIX_BT601)
        return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
}

// Covers the frame around the placement with up to four rectangles that do not overlap. Top and
// bottom bars run the full width, while side bars are only as high as the picture. A 1440x1080
// placement at left 240 has no top or bottom bar, and side bars of 240 columns each, the right one
// starting at 1680.
void PaintBars(std::uint8_t* frame, const FitPlacement& place) {
    const int width = static_cast<int>(kFrameWidth);
    const int height = static_cast<int>(kFrameHeight);
    const int right = place.left + place.width;
    const int bottom = place.top + place.height;
    auto paint = [&](int x, int y, int w, int h) {
        // A side the picture touches gives a width or height of zero, and there is nothing to
        // paint.
        if (w > 0 && h > 0)
            libyuv::ARGBRect(frame, kStride, x, y, w, h, kBarColour);
    };
    paint(0, 0, width, place.top);
    paint(0, bottom, width, height - bottom);
    paint(0, place.top, place.left, place.height);
    paint(right, place.top, width - right, place.height);
}

// YUV planes of `width` x `height` converted into the frame at `out`, of the same size.
void ConvertYuv(Chroma chroma, const Planes& in, const libyuv::YuvConstants* constants,
                std::uint8_t* out, int width, int height) {
    // Width and height may be those of one band instead of the whole picture; the caller then
    // passes the matching place in the frame as the output.
    switch (chroma) {
        // Even without chroma the constants matter, since they carry the range the luma is
        // expanded from.
        case Chroma::None:
            libyuv::I400ToARGBMatrix(in.data[0], in.stride[0], out, kStride, constants, width,
                                     height);
            break;
        case Chroma::Quarter:
            libyuv::I420ToARGBMatrix(in.data[0], in.stride[0], in.data[1], in.stride[1], in.data[2],
                                     in.stride[2], out, kStride, constants, width, height);
            break;
        case Chroma::Interleaved:
            libyuv::NV12ToARGBMatrix(in.data[0], in.stride[0], in.data[1], in.stride[1], out,
                                     kStride, constants, width, height);
            break;
        case Chroma::HalfWidth:
            libyuv::I422ToARGBMatrix(in.data[0], in.stride[0], in.data[1], in.stride[1], in.data[2],
                                     in.stride[2], out, kStride, constants, width, height);
            break;
        case Chroma::Full:
            libyuv::I444ToARGBMatrix(in.data[0], in.stride[0], in.data[1], in.stride[1], in.data[2],
                                     in.stride[2], out, kStride, constants, width, height);
            break;
    }
}

// Plane by plane, so that a flat area keeps its value exactly (libyuv's interleaved and
// ARGB filters weigh two neighbours by 127/128 together).
void ScalePlanes(Chroma chroma, const Planes& in, int width, int height, const OwnPlanes& out,
                 int outWidth, int outHeight, std::uint32_t* sums) {
    // The planes are scaled one after another with the same scratch memory, so it only has to suit
    // the most demanding one.
    ScaleFlatPlane(in.data[0], in.stride[0], width, height, out.data[0], out.stride[0], outWidth,
                   outHeight, sums);
    if (chroma == Chroma::None)
        return;
    const ChromaSize from = ChromaOf(chroma, width, height);
    const ChromaSize to = ChromaOf(chroma, outWidth, outHeight);
    // Needs two separate chroma planes. Interleaved chroma must be split before this is called, as
    // Render does for NV12.
    for (int plane = 1; plane <= 2; ++plane)
        ScaleFlatPlane(in.data[plane], in.stride[plane], from.width, from.height, out.data[plane],
                       out.stride[plane], to.width, to.height, sums);
}

// Output rows a band while the scaled planes go straight into the frame: a band's planes stay
// in cache between the scaler and the conversion. Even, so that chroma rows halve exactly.
constexpr int kBandRows = 16;

// True only if luma and chroma can both be scaled in bands. Chroma has its own source and output
// sizes, with rounding, so the answer for luma does not settle it. SizesOf uses this to choose a
// buffer of kBandRows rows or of the full height, and Render to choose the loop, so both must pass
// the same values.
bool PlanesScaleInBands(Chroma chroma, int width, int height, int outWidth, int outHeight) {
    if (!ScalesInBands(width, height, outWidth, outHeight))
        return false;
    if (chroma == Chroma::None)
        return true;
    const ChromaSize from = ChromaOf(chroma, width, height);
    const ChromaSize to = ChromaOf(chroma, outWidth, outHeight);
    return ScalesInBands(from.width, from.height, to.width, to.height);
}

// Output rows [firstRow, firstRow + rows) of every plane, into `band` (laid for kBandRows).
void ScalePlaneBands(Chroma chroma, const Planes& in, int width, int height, const OwnPlanes& band,
                     int outWidth, int outHeight, int firstRow, int rows, std::uint32_t* sums) {
    // firstRow counts in the whole output, while the band's memory is used again from its start
    // for each call.
    ScaleFlatPlaneBand(in.data[0], in.stride[0], width, height, band.data[0], band.stride[0],
                       outWidth, outHeight, firstRow, rows, sums);
    if (chroma == Chroma::None)
        return;
    const ChromaSize from = ChromaOf(chroma, width, height);
    const ChromaSize to = ChromaOf(chroma, outWidth, outHeight);
    const bool halved = chroma == Chroma::Quarter;
    // Quarter has one chroma row for two luma rows; the other layouts that get here have one for
    // each. With 607 output rows the last band starts at 592 and has 15 rows, so chroma starts at
    // 296 and needs (15 + 1) / 2 = 8 rows, just reaching its height of 304. The minimum keeps the
    // request inside the chroma plane.
    const int chromaFirst = halved ? firstRow / 2 : firstRow;
    const int chromaRows = std::min(halved ? (rows + 1) / 2 : rows, to.height - chromaFirst);
    for (int plane = 1; plane <= 2; ++plane)
        ScaleFlatPlaneBand(in.data[plane], in.stride[plane], from.width, from.height,
                           band.data[plane], band.stride[plane], to.width, to.height, chromaFirst,
                           chromaRows, sums);
}

// Packed RGB split into one plane a byte of the pixel, scaled, and merged into the frame in
// its blue, green, red, alpha order: `order` gives each frame byte's source byte.
struct PackedRgb {
    int bytesPerPixel;
    int order[4];  // for frame bytes blue, green, red, alpha; -1: opaque
};

// RGBA's {2, 1, 0, 3} means that the frame's blue byte comes from source byte 2 and its red from
// source byte 0. Formats that are not RGB would get RGB24's answer, so callers test IsRgb first.
PackedRgb PackedRgbOf(KestProducerPixelFormat format) {
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
            return {4, {0, 1, 2, 3}};
        case KEST_PRODUCER_FORMAT_RGBA:
            return {4, {2, 1, 0, 3}};
        case KEST_PRODUCER_FORMAT_BGR24:
            return {3, {0, 1, 2, -1}};
        default:  // RGB24
            return {3, {2, 1, 0, -1}};
    }
}

// Working memory by kind: source-sized conversion, placement-sized scaled planes.
struct ScratchSizes {
    // All three are in bytes, and 0 means that the picture's path through Render does not use that
    // buffer.
    std::size_t converted = 0;
    std::size_t scaled = 0;
    std::size_t sums = 0;  // a row of box sums, or an enlargement's rows and taps
};

// Mirrors the branches of Render. Render does not compare sizes again, so a path that gets too
// little here would write past its buffer.
ScratchSizes SizesOf(const KestProducerPicture& picture, const FitPlacement& place) {
    const auto format = static_cast<KestProducerPixelFormat>(picture.format);
    const int width = static_cast<int>(picture.width);
    const int height = static_cast<int>(picture.height);
    const bool scaling = width != place.width || height != place.height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t placed = std::size_t(place.width) * std::size_t(place.height);
    ScratchSizes sizes;
    // The bilinear filter reads the packed pixels directly and needs only its own rows and taps,
    // so no split planes and no sums are asked for.
    if (scaling && IsRgb(format) && !ShrinksByBoxes(width, height, place.width, place.height)) {
        sizes.scaled = ArgbBilinearBytes(place.width);
    } else if (scaling && IsRgb(format)) {
        // One plane for each byte of a pixel, at source size and again at placed size. For BGRA
        // shrunk this way from 3840x2160 to 1920x1080 that is 4 * 8294400 = 33177600 bytes and 4 *
        // 2073600 = 8294400 bytes.
        const std::size_t planes = PackedRgbOf(format).bytesPerPixel;
        sizes.converted = planes * pixels;
        sizes.scaled = planes * placed;
    }
    // Not tied to scaling: Render splits packed YUV into planes even when the size stays the same.
    if (IsPackedYuv(format))
        sizes.converted = PlanesBytes(Chroma::HalfWidth, width, height);
    // Luma is read from the picture itself, so only the two split chroma planes need room: 460800
    // bytes for 1280x720.
    if (scaling && format == KEST_PRODUCER_FORMAT_NV12)
        sizes.converted = PlanesBytes(Chroma::Quarter, width, height) - pixels;
    if (scaling && (IsYuv(format) || format == KEST_PRODUCER_FORMAT_GRAY8)) {
        // NV12 is scaled as I420.
        const Chroma chroma =
            format == KEST_PRODUCER_FORMAT_NV12 ? Chroma::Quarter : ChromaLayoutOf(format);
        // GRAY8 is kept out of bands because Render scales it as one whole plane and so needs the
        // full height.
        const bool bands =
            IsYuv(format) && PlanesScaleInBands(chroma, width, height, place.width, place.height);
        // With bands, 1920 columns in Quarter take 30720 + 2 * 960 * 8 = 46080 bytes, against
        // 3110400 for a full 1080 rows.
        sizes.scaled = PlanesBytes(chroma, place.width, bands ? kBandRows : place.height);
    }
    if (scaling && (!IsRgb(format) || ShrinksByBoxes(width, height, place.width, place.height))) {
        // One plane at a time: the largest plane's need. Chroma is scaled as I420's for NV12.
        sizes.sums = FlatPlaneScratchBytes(width, height, place.width, place.height);
        const Chroma chroma =
            format == KEST_PRODUCER_FORMAT_NV12 ? Chroma::Quarter : ChromaLayoutOf(format);
        // RGB and grey have no chroma here. Their planes are all of the picture's full size, so
        // the figure above covers each of them.
        if (chroma != Chroma::None) {
            const ChromaSize from = ChromaOf(chroma, width, height);
            const ChromaSize to = ChromaOf(chroma, place.width, place.height);
            sizes.sums = std::max(
                sizes.sums, FlatPlaneScratchBytes(from.width, from.height, to.width, to.height));
        }
    }
    return sizes;
}

}  // namespace

// Stops at the first buffer that cannot grow and returns false, in which case Render must not be
// called for this picture. Render works out the placement afresh from its own argument, so it has
// to be given the same picture.
bool PictureScaler::Prepare(const KestProducerPicture& picture) {
    const ScratchSizes sizes = SizesOf(picture, PlaceToFit(picture.width, picture.height));
    return converted_.GrowTo(sizes.converted) && scaled_.GrowTo(sizes.scaled) &&
           sums_.GrowTo(sizes.sums);
}

void PictureScaler::Render(const KestProducerPicture& picture, std::span<std::uint8_t> frame) {
    const FitPlacement place = PlaceToFit(picture.width, picture.height);
    PaintBars(frame.data(), place);
    // First byte of the placement, at four bytes a pixel: a placement at left 240 and top 0 starts
    // 960 bytes into the frame. The conversions below step by the frame's stride from here, which
    // leaves the bars untouched.
    std::uint8_t* out =
        frame.data() + std::size_t(place.top) * kFrameStride + std::size_t(place.left) * 4;
    const int width = static_cast<int>(picture.width);
    const int height = static_cast<int>(picture.height);
    const bool scaling = width != place.width || height != place.height;
    const Planes in = PlanesOf(picture);
    // CheckPicture has accepted the value.
    const auto format = static_cast<KestProducerPixelFormat>(picture.format);

    auto* sums = reinterpret_cast<std::uint32_t*>(sums_.Data());

    if (IsRgb(format)) {
        if (!scaling) {
            // libyuv names these formats by the little-endian word, so its ARGB is B, G, R, A in
            // memory and its ABGR is R, G, B, A. Its RGB24 is B, G, R in memory, and RAW is R, G,
            // B.
            if (format == KEST_PRODUCER_FORMAT_BGRA)
                libyuv::ARGBCopy(in.data[0], in.stride[0], out, kStride, width, height);
            else if (format == KEST_PRODUCER_FORMAT_RGBA)
                libyuv::ABGRToARGB(in.data[0], in.stride[0], out, kStride, width, height);
            else if (format == KEST_PRODUCER_FORMAT_BGR24)
                libyuv::RGB24ToARGB(in.data[0], in.stride[0], out, kStride, width, height);
            else
                libyuv::RAWToARGB(in.data[0], in.stride[0], out, kStride, width, height);
            return;
        }
        const PackedRgb packed = PackedRgbOf(format);
        if (!ShrinksByBoxes(width, height, place.width, place.height)) {
            // Every byte of a pixel is weighed alike, and put in its frame place as it is.
            ColumnSource source;
            source.pixels = in.data[0];
            source.width = width;
            source.pixelBytes = packed.bytesPerPixel;
            // The -1 of the three-byte formats is passed along too, marking alpha as having no
            // source byte.
            for (int byte = 0; byte < 4; ++byte)
                source.order[byte] = packed.order[byte];
            ScaleArgbBilinear(source, in.stride[0], height, out, kStride, place.width, place.height,
                              scaled_.Data());
            return;
        }
        std::uint8_t* source[4] = {};
        std::uint8_t* scaled[4] = {};
        // The byte planes lie one after another, so plane 2 starts at twice width * height. Index
        // i stands for byte i of the source pixel whatever its colour; colours are only assigned
        // at the merge below.
        for (int byte = 0; byte < packed.bytesPerPixel; ++byte) {
            source[byte] = converted_.Data() + std::size_t(byte) * width * height;
            scaled[byte] = scaled_.Data() + std::size_t(byte) * place.width * place.height;
        }
        // libyuv names the bytes of a pixel red, green, blue from the last one up.
        if (packed.bytesPerPixel == 4)
            libyuv::SplitARGBPlane(in.data[0], in.stride[0], source[2], width, source[1], width,
                                   source[0], width, source[3], width, width, height);
        else
            libyuv::SplitRGBPlane(in.data[0], in.stride[0], source[0], width, source[1], width,
                                  source[2], width, width, height);
        for (int byte = 0; byte < packed.bytesPerPixel; ++byte)
            ScaleFlatPlane(source[byte], width, width, height, scaled[byte], place.width,
                           place.width, place.height, sums);
        // Three-byte formats have no alpha plane, and libyuv writes opaque alpha when given null.
        // The merge takes red, green, blue, so the order is read from entry 2 down: for RGBA red
        // is order[2] = 0, the first source byte.
        const std::uint8_t* alpha = packed.order[3] < 0 ? nullptr : scaled[packed.order[3]];
        libyuv::MergeARGBPlane(scaled[packed.order[2]], place.width, scaled[packed.order[1]],
                               place.width, scaled[packed.order[0]], place.width, alpha,
                               place.width, out, kStride, place.width, place.height);
        return;
    }
    // J400 copies the grey value into blue, green and red as it is, so the picture's matrix and
    // range play no part.
    if (format == KEST_PRODUCER_FORMAT_GRAY8) {
        if (!scaling) {
            libyuv::J400ToARGB(in.data[0], in.stride[0], out, kStride, width, height);
            return;
        }
        const OwnPlanes scaled = LayPlanes(scaled_.Data(), Chroma::None, place.width, place.height);
        ScalePlanes(Chroma::None, in, width, height, scaled, place.width, place.height, sums);
        libyuv::J400ToARGB(scaled.data[0], scaled.stride[0], out, kStride, place.width,
                           place.height);
        return;
    }

    // From here on, chroma and yuv describe the planes as they currently stand. Each step that
    // moves pixels into working memory must update them, since the final conversion relies on
    // both.
    Chroma chroma = ChromaLayoutOf(format);
    Planes yuv = in;
    if (IsPackedYuv(format)) {
        const OwnPlanes split = LayPlanes(converted_.Data(), Chroma::HalfWidth, width, height);
        auto toPlanes =
            format == KEST_PRODUCER_FORMAT_YUY2 ? libyuv::YUY2ToI422 : libyuv::UYVYToI422;
        toPlanes(in.data[0], in.stride[0], split.data[0], split.stride[0], split.data[1],
                 split.stride[1], split.data[2], split.stride[2], width, height);
        yuv = AsSource(split);
    }
    if (scaling) {
        if (chroma == Chroma::Interleaved) {
            // Its chroma apart, NV12 is I420.
            const ChromaSize c = ChromaOf(Chroma::Quarter, width, height);
            // The converted buffer is free at this point: only packed YUV fills it above, and NV12
            // is not packed. Luma keeps pointing at the picture.
            std::uint8_t* cb = converted_.Data();
            std::uint8_t* cr = cb + std::size_t(c.width) * std::size_t(c.height);
            libyuv::SplitUVPlane(in.data[1], in.stride[1], cb, c.width, cr, c.width, c.width,
                                 c.height);
            yuv.data[1] = cb;
            yuv.data[2] = cr;
            yuv.stride[1] = yuv.stride[2] = c.width;
            chroma = Chroma::Quarter;
        }
        if (PlanesScaleInBands(chroma, width, height, place.width, place.height)) {
            const OwnPlanes band = LayPlanes(scaled_.Data(), chroma, place.width, kBandRows);
            // Each band is scaled and then converted into the frame before the next one overwrites
            // it. A height of 1080 gives 67 bands of 16 rows and a last one of 8.
            for (int y = 0; y < place.height; y += kBandRows) {
                const int rows = std::min(kBandRows, place.height - y);
                ScalePlaneBands(chroma, yuv, width, height, band, place.width, place.height, y,
                                rows, sums);
                ConvertYuv(chroma, AsSource(band), ConstantsOf(picture),
                           out + std::ptrdiff_t(y) * kStride, place.width, rows);
            }
            return;
        }
        // Without bands the whole picture is scaled first, into memory that SizesOf sized for the
        // full placed height.
        const OwnPlanes scaled = LayPlanes(scaled_.Data(), chroma, place.width, place.height);
        ScalePlanes(chroma, yuv, width, height, scaled, place.width, place.height, sums);
        yuv = AsSource(scaled);
    }
    // Serves both unscaled and wholly scaled pictures. When nothing was scaled the placement has
    // the picture's own size, so its width and height are right either way.
    ConvertYuv(chroma, yuv, ConstantsOf(picture), out, place.width, place.height);
}

}  // namespace velmora::kest::camera
