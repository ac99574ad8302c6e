/*
 * Works out where the planes of a tightly packed frame lie, and from that both the bytes a frame
 * takes and the plane pointers and strides handed to the SDK. LayoutOf is the one source of these
 * sizes: the two byte counters sum it and PictureOf walks it, so the size a frame is read with and
 * the picture laid over it agree. Sizes here count one byte a sample, whatever the bit depth of
 * the input.
 */
#include "tools/kest_feed/video_input/video_format.h"

namespace velmora::kest::camera {
namespace {

struct PackedLayout {
    int planes = 0;
    std::size_t bytes[3] = {};  // of each plane
    std::size_t rowBytes[3] = {};
};

// A 1920x1080 I420 frame gets planes of 2073600, 518400 and 518400 bytes, with rows of 1920, 960
// and 960. The sides are widened first so that the products are formed in std::size_t.
PackedLayout LayoutOf(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height) {
    const std::size_t w = width, h = height;
    auto packed = [&](std::size_t bytesPerPixel) {
        return PackedLayout{1, {w * bytesPerPixel * h}, {w * bytesPerPixel}};
    };
    // Halved chroma sides round up, as Y4M packs odd pictures; for even ones that is all.
    auto planar = [&](std::size_t chromaWidth, std::size_t chromaHeight) {
        return PackedLayout{3,
                            {w * h, chromaWidth * chromaHeight, chromaWidth * chromaHeight},
                            {w, chromaWidth, chromaWidth}};
    };
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
        case KEST_PRODUCER_FORMAT_RGBA:
            return packed(4);
        case KEST_PRODUCER_FORMAT_BGR24:
        case KEST_PRODUCER_FORMAT_RGB24:
            return packed(3);
        case KEST_PRODUCER_FORMAT_GRAY8:
        case KEST_PRODUCER_FORMAT_I400:
            return packed(1);
        case KEST_PRODUCER_FORMAT_YUY2:
        case KEST_PRODUCER_FORMAT_UYVY:
            return packed(2);
        case KEST_PRODUCER_FORMAT_I420:
            return planar((w + 1) / 2, (h + 1) / 2);
        case KEST_PRODUCER_FORMAT_NV12:
            // Chroma is one plane of interleaved pairs, so its rows are w bytes long, not w / 2. h
            // / 2 rounds down, unlike the planar cases, which is exact for the even heights
            // PackedFrameBytes lets through.
            return PackedLayout{2, {w * h, w * (h / 2)}, {w, w}};
        case KEST_PRODUCER_FORMAT_I422:
            return planar((w + 1) / 2, h);
        case KEST_PRODUCER_FORMAT_I444:
            return planar(w, h);
    }
    // A value that is none of the enumerators has no planes, so its byte count is 0, the same
    // answer as for a refused size.
    return {};
}

// I422 belongs here but not in NeedsEvenHeight: it halves chroma across the columns and keeps a
// chroma row for each picture row.
bool NeedsEvenWidth(KestProducerPixelFormat format) {
    return format == KEST_PRODUCER_FORMAT_I420 || format == KEST_PRODUCER_FORMAT_NV12 ||
           format == KEST_PRODUCER_FORMAT_YUY2 || format == KEST_PRODUCER_FORMAT_UYVY ||
           format == KEST_PRODUCER_FORMAT_I422;
}

bool NeedsEvenHeight(KestProducerPixelFormat format) {
    return format == KEST_PRODUCER_FORMAT_I420 || format == KEST_PRODUCER_FORMAT_NV12;
}

struct NamedFormat {
    const char* name;
    KestProducerPixelFormat format;
};

constexpr NamedFormat kNames[] = {
    {"bgra", KEST_PRODUCER_FORMAT_BGRA},   {"rgba", KEST_PRODUCER_FORMAT_RGBA},
    {"bgr24", KEST_PRODUCER_FORMAT_BGR24}, {"rgb24", KEST_PRODUCER_FORMAT_RGB24},
    {"gray8", KEST_PRODUCER_FORMAT_GRAY8}, {"i420", KEST_PRODUCER_FORMAT_I420},
    {"nv12", KEST_PRODUCER_FORMAT_NV12},   {"yuy2", KEST_PRODUCER_FORMAT_YUY2},
    {"uyvy", KEST_PRODUCER_FORMAT_UYVY},   {"i422", KEST_PRODUCER_FORMAT_I422},
    {"i444", KEST_PRODUCER_FORMAT_I444},   {"i400", KEST_PRODUCER_FORMAT_I400},
};

bool WithinLimits(std::uint32_t width, std::uint32_t height) {
    return width >= KEST_PRODUCER_MIN_SIDE && height >= KEST_PRODUCER_MIN_SIDE &&
           width <= KEST_PRODUCER_MAX_WIDTH && height <= KEST_PRODUCER_MAX_HEIGHT;
}

std::size_t TotalBytes(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height) {
    const PackedLayout layout = LayoutOf(format, width, height);
    std::size_t total = 0;
    for (int plane = 0; plane < layout.planes; ++plane)
        total += layout.bytes[plane];
    return total;
}

}  // namespace

// Stricter than Y4mFrameBytes about odd sides: 5x4 in I420 gives 0 here, but 20 + 6 + 6 = 32
// there.
std::size_t PackedFrameBytes(KestProducerPixelFormat format, std::uint32_t width,
                             std::uint32_t height) {
    if (!WithinLimits(width, height) || (NeedsEvenWidth(format) && width % 2 != 0) ||
        (NeedsEvenHeight(format) && height % 2 != 0))
        return 0;
    return TotalBytes(format, width, height);
}

std::size_t Y4mFrameBytes(KestProducerPixelFormat format, std::uint32_t width,
                          std::uint32_t height) {
    return WithinLimits(width, height) ? TotalBytes(format, width, height) : 0;
}

// The picture points into `frame` without copying, so those bytes must outlive its use. bitDepth
// is not looked at: two-byte samples have to be reduced to 8 bits before they come here.
KestProducerPicture PictureOf(const VideoFormat& format, std::span<const std::uint8_t> frame,
                              KestProducerYuvMatrix matrix) {
    KestProducerPicture picture{};
    // An odd side that the chroma layout halves loses its last column or row, which the SDK
    // cannot take; the strides still step over it.
    picture.width = NeedsEvenWidth(format.pixelFormat) ? format.width & ~1u : format.width;
    picture.height = NeedsEvenHeight(format.pixelFormat) ? format.height & ~1u : format.height;
    picture.format = format.pixelFormat;
    picture.matrix = matrix;
    picture.range = format.range;
    // Laid out from the full size, not the trimmed one: a 5x5 I420 frame becomes a 4x4 picture
    // with strides 5, 3 and 3 and planes at offsets 0, 25 and 34.
    const PackedLayout layout = LayoutOf(format.pixelFormat, format.width, format.height);
    std::size_t offset = 0;
    for (int plane = 0; plane < layout.planes; ++plane) {
        // A frame too short for its format leaves the rest null, which the SDK refuses.
        if (offset + layout.bytes[plane] > frame.size())
            break;
        picture.planes[plane] = frame.data() + offset;
        picture.strides[plane] = layout.rowBytes[plane];
        offset += layout.bytes[plane];
    }
    return picture;
}

KestProducerYuvMatrix UnstatedMatrix(std::uint32_t width, std::uint32_t height) {
    // 720x576 gets BT.601; 1280x720 by its width and 1024x600 by its height get BT.709.
    return width >= 1280 || height > 576 ? KEST_PRODUCER_MATRIX_BT709 : KEST_PRODUCER_MATRIX_BT601;
}

// The match is exact, case included, and `format` is left alone when no name fits.
bool ParsePixelFormatName(const std::string& name, KestProducerPixelFormat& format) {
    for (const NamedFormat& named : kNames) {
        if (name == named.name) {
            format = named.format;
            return true;
        }
    }
    return false;
}

// Written out by hand, so a format added to kNames has to be added here too.
const char* PixelFormatNames() {
    return "bgra, rgba, bgr24, rgb24, gray8, i420, nv12, yuy2, uyvy, i422, i444, i400";
}

}  // namespace velmora::kest::camera
