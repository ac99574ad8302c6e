#include "tools/kest_feed/video_input/video_format.h"

namespace velmora::kest::camera {
namespace {

struct PackedLayout {
    int planes = 0;
    std::size_t bytes[3] = {};  // of each plane
    std::size_t rowBytes[3] = {};
};

PackedLayout LayoutOf(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height) {
    const std::size_t w = width, h = height;
    auto packed = [&](std::size_t bytesPerPixel) {
        return PackedLayout{1, {w * bytesPerPixel * h}, {w * bytesPerPixel}};
    };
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
            return planar(w / 2, h / 2);
        case KEST_PRODUCER_FORMAT_NV12:
            return PackedLayout{2, {w * h, w * (h / 2)}, {w, w}};
        case KEST_PRODUCER_FORMAT_I422:
            return planar(w / 2, h);
        case KEST_PRODUCER_FORMAT_I444:
            return planar(w, h);
    }
    return {};
}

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

}  // namespace

std::size_t PackedFrameBytes(KestProducerPixelFormat format, std::uint32_t width,
                             std::uint32_t height) {
    if (width < KEST_PRODUCER_MIN_SIDE || height < KEST_PRODUCER_MIN_SIDE ||
        width > KEST_PRODUCER_MAX_WIDTH || height > KEST_PRODUCER_MAX_HEIGHT ||
        (NeedsEvenWidth(format) && width % 2 != 0) || (NeedsEvenHeight(format) && height % 2 != 0))
        return 0;
    const PackedLayout layout = LayoutOf(format, width, height);
    std::size_t total = 0;
    for (int plane = 0; plane < layout.planes; ++plane)
        total += layout.bytes[plane];
    return total;
}

KestProducerPicture PictureOf(const VideoFormat& format, std::span<const std::uint8_t> frame,
                              KestProducerYuvMatrix matrix) {
    KestProducerPicture picture{};
    picture.width = format.width;
    picture.height = format.height;
    picture.format = format.pixelFormat;
    picture.matrix = matrix;
    picture.range = format.range;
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
    return width >= 1280 || height > 576 ? KEST_PRODUCER_MATRIX_BT709 : KEST_PRODUCER_MATRIX_BT601;
}

bool ParsePixelFormatName(const std::string& name, KestProducerPixelFormat& format) {
    for (const NamedFormat& named : kNames) {
        if (name == named.name) {
            format = named.format;
            return true;
        }
    }
    return false;
}

const char* PixelFormatNames() {
    return "bgra, rgba, bgr24, rgb24, gray8, i420, nv12, yuy2, uyvy, i422, i444, i400";
}

}  // namespace velmora::kest::camera
