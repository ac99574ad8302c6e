#include "tools/kest_pipewire/video_formats.h"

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
