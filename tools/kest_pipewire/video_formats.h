// The camera's media types as PipeWire raw video formats: NV12 is NV12, YUY2 is YUY2 (Y0 U Y1
// V), Media Foundation's RGB32 (blue, green, red, unused) is BGRx.
#pragma once

#include <spa/param/video/raw.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camera_host/camera_session.h"
#include "tools/kest_pipewire/frame_copy.h"

namespace velmora::kest::camera::pipewire {

// SPA_VIDEO_FORMAT_UNKNOWN for a subtype that has no PipeWire counterpart.
spa_video_format VideoFormatOf(REFGUID subtype);
// The camera's type that a negotiated format stands for; -1 when none does.
int OfferedIndexOf(const std::vector<host::OfferedType>& offered, spa_video_format format,
                   std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                   std::uint32_t rateDenominator);
// The rows of one picture of the camera's type `type`.
PictureRows RowsOfType(const host::OfferedType& type);
// "NV12 1920x1080 60/1 fps", one line of --list-formats.
std::string DescribeOffered(const host::OfferedType& offered);

}  // namespace velmora::kest::camera::pipewire
