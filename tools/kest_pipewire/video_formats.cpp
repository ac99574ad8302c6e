#include "tools/kest_pipewire/video_formats.h"

#include <spa/param/format-utils.h>
#include <spa/param/video/format.h>

#include <cstdio>

namespace velmora::kest::camera::pipewire {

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
    return {SPA_VIDEO_COLOR_RANGE_16_235, SPA_VIDEO_COLOR_MATRIX_BT709, SPA_VIDEO_TRANSFER_BT709,
            SPA_VIDEO_COLOR_PRIMARIES_BT709};
}

const spa_pod* FormatParam(spa_pod_builder& builder, const host::OfferedType& offered) {
    const spa_rectangle size{offered.width, offered.height};
    const spa_fraction rate{offered.frameRateNumerator, offered.frameRateDenominator};
    const spa_video_format format = VideoFormatOf(offered.subtype);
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

int OfferedIndexOf(const std::vector<host::OfferedType>& offered, spa_video_format format,
                   std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                   std::uint32_t rateDenominator) {
    for (std::size_t index = 0; index < offered.size(); ++index) {
        const host::OfferedType& type = offered[index];
        // A rate of 0/1 is what a consumer that leaves the rate open negotiates.
        const bool rateMatches = (rateNumerator == 0 && rateDenominator <= 1) ||
                                 (std::uint64_t{rateNumerator} * type.frameRateDenominator ==
                                      std::uint64_t{type.frameRateNumerator} * rateDenominator &&
                                  rateDenominator != 0);
        if (format != SPA_VIDEO_FORMAT_UNKNOWN && VideoFormatOf(type.subtype) == format &&
            type.width == width && type.height == height && rateMatches)
            return static_cast<int>(index);
    }
    return -1;
}

std::string DescribeOffered(const host::OfferedType& offered) {
    const spa_video_format format = VideoFormatOf(offered.subtype);
    std::string text = host::SubtypeName(offered.subtype);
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
        default:
            text += " (not offered to PipeWire)";
            break;
    }
    char size[64];
    std::snprintf(size, sizeof size, " %ux%u %u/%u fps", static_cast<unsigned>(offered.width),
                  static_cast<unsigned>(offered.height),
                  static_cast<unsigned>(offered.frameRateNumerator),
                  static_cast<unsigned>(offered.frameRateDenominator));
    text += size;
    return text;
}

}  // namespace velmora::kest::camera::pipewire
