#include "tools/kest_pipewire/video_formats.h"

#include <spa/param/format-utils.h>
#include <spa/param/video/format.h>

#include <algorithm>
#include <cstdio>

#include "tools/kest_pipewire/i420_conversion.h"

namespace velmora::kest::camera::pipewire {
namespace {

// A mode's formats in the order offered; the I420 is offered twice, one after the other.
int RankOf(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
            return 0;
        case SPA_VIDEO_FORMAT_I420:
            return 1;
        case SPA_VIDEO_FORMAT_NV12:
            return 2;
        default:
            return 3;
    }
}

bool SameMode(const host::OfferedType& a, const host::OfferedType& b) {
    return a.width == b.width && a.height == b.height &&
           std::uint64_t{a.frameRateNumerator} * b.frameRateDenominator ==
               std::uint64_t{b.frameRateNumerator} * a.frameRateDenominator;
}

}  // namespace

spa_video_format VideoFormatOf(REFGUID subtype) {
    if (IsEqualGUID(subtype, MFVideoFormat_NV12))
        return SPA_VIDEO_FORMAT_NV12;
    if (IsEqualGUID(subtype, MFVideoFormat_RGB32))
        return SPA_VIDEO_FORMAT_BGRx;
    if (IsEqualGUID(subtype, MFVideoFormat_YUY2))
        return SPA_VIDEO_FORMAT_YUY2;
    return SPA_VIDEO_FORMAT_UNKNOWN;
}

Colorimetry ColorimetryOf(spa_video_format format) {
    if (format == SPA_VIDEO_FORMAT_BGRx)
        return {SPA_VIDEO_COLOR_RANGE_0_255, SPA_VIDEO_COLOR_MATRIX_RGB, SPA_VIDEO_TRANSFER_SRGB,
                SPA_VIDEO_COLOR_PRIMARIES_BT709};
    // The picture is the same sRGB picture whatever the matrix: only the matrix differs.
    if (format == SPA_VIDEO_FORMAT_I420)
        return {SPA_VIDEO_COLOR_RANGE_16_235, SPA_VIDEO_COLOR_MATRIX_BT601,
                SPA_VIDEO_TRANSFER_BT709, SPA_VIDEO_COLOR_PRIMARIES_BT709};
    return {SPA_VIDEO_COLOR_RANGE_16_235, SPA_VIDEO_COLOR_MATRIX_BT709, SPA_VIDEO_TRANSFER_BT709,
            SPA_VIDEO_COLOR_PRIMARIES_BT709};
}

std::vector<NodeFormat> NodeFormatsOf(const std::vector<host::OfferedType>& offered) {
    struct Ranked {
        std::size_t mode;
        NodeFormat format;
        int rank;
    };
    std::vector<Ranked> ranked;
    for (std::size_t index = 0; index < offered.size(); ++index) {
        const spa_video_format own = VideoFormatOf(offered[index].subtype);
        if (own == SPA_VIDEO_FORMAT_UNKNOWN)
            continue;
        // A mode is numbered by its first type in the camera's order.
        std::size_t mode = 0;
        while (!SameMode(offered[mode], offered[index]))
            ++mode;
        ranked.push_back({mode, {index, own}, RankOf(own)});
        if (own == SPA_VIDEO_FORMAT_BGRx) {
            for (int copy = 0; copy < 2; ++copy)
                ranked.push_back(
                    {mode, {index, SPA_VIDEO_FORMAT_I420}, RankOf(SPA_VIDEO_FORMAT_I420)});
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.mode != b.mode ? a.mode < b.mode : a.rank < b.rank;
    });
    std::vector<NodeFormat> formats;
    for (const Ranked& entry : ranked)
        formats.push_back(entry.format);
    return formats;
}

const spa_pod* FormatParam(spa_pod_builder& builder, const host::OfferedType& type,
                           spa_video_format format) {
    const spa_rectangle size{type.width, type.height};
    const spa_fraction rate{type.frameRateNumerator, type.frameRateDenominator};
    const Colorimetry colorimetry = ColorimetryOf(format);
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate), SPA_FORMAT_VIDEO_colorRange, SPA_POD_Id(colorimetry.range),
        SPA_FORMAT_VIDEO_colorMatrix, SPA_POD_Id(colorimetry.matrix),
        SPA_FORMAT_VIDEO_transferFunction, SPA_POD_Id(colorimetry.transfer),
        SPA_FORMAT_VIDEO_colorPrimaries, SPA_POD_Id(colorimetry.primaries)));
}

PictureRows RowsOfType(const host::OfferedType& type) {
    return RowsOf(VideoFormatOf(type.subtype), type.width, type.height, type.defaultStride);
}

BufferShape BufferShapeOf(const host::OfferedType& type, spa_video_format format) {
    if (format == SPA_VIDEO_FORMAT_I420) {
        const I420Layout layout = I420LayoutOf(type.width, type.height);
        return {layout.totalBytes, layout.lumaStride};
    }
    const PictureRows rows = RowsOfType(type);
    return {rows.rowBytes * rows.rows, rows.rowBytes};
}

int NodeFormatIndexOf(const std::vector<NodeFormat>& formats,
                      const std::vector<host::OfferedType>& offered, spa_video_format format,
                      std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                      std::uint32_t rateDenominator) {
    if (format == SPA_VIDEO_FORMAT_UNKNOWN)
        return -1;
    for (std::size_t index = 0; index < formats.size(); ++index) {
        const host::OfferedType& type = offered[formats[index].type];
        // A rate of 0/1 is what a consumer that leaves the rate open negotiates.
        const bool rateMatches = (rateNumerator == 0 && rateDenominator <= 1) ||
                                 (std::uint64_t{rateNumerator} * type.frameRateDenominator ==
                                      std::uint64_t{type.frameRateNumerator} * rateDenominator &&
                                  rateDenominator != 0);
        if (formats[index].format == format && type.width == width && type.height == height &&
            rateMatches)
            return static_cast<int>(index);
    }
    return -1;
}

std::string DescribeNodeFormat(const host::OfferedType& type, spa_video_format format) {
    std::string text = host::SubtypeName(type.subtype);
    switch (format) {
        case SPA_VIDEO_FORMAT_NV12:
            text += " (PipeWire NV12)";
            break;
        case SPA_VIDEO_FORMAT_YUY2:
            text += " (PipeWire YUY2)";
            break;
        case SPA_VIDEO_FORMAT_BGRx:
            text += " (PipeWire BGRx)";
            break;
        case SPA_VIDEO_FORMAT_I420:
            text += " (PipeWire I420, BT.601)";
            break;
        default:
            text += " (not offered to PipeWire)";
            break;
    }
    char size[64];
    std::snprintf(size, sizeof size, " %ux%u %u/%u fps", static_cast<unsigned>(type.width),
                  static_cast<unsigned>(type.height),
                  static_cast<unsigned>(type.frameRateNumerator),
                  static_cast<unsigned>(type.frameRateDenominator));
    text += size;
    return text;
}

}  // namespace velmora::kest::camera::pipewire
