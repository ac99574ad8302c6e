// The camera's media types as PipeWire raw video formats: NV12 is NV12, YUY2 is YUY2 (Y0 U Y1
// V), Media Foundation's RGB32 (blue, green, red, unused) is BGRx.
#pragma once

#include <spa/param/video/color.h>
#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camera_host/camera_session.h"
#include "tools/kest_pipewire/frame_copy.h"

namespace velmora::kest::camera::pipewire {

// SPA_VIDEO_FORMAT_UNKNOWN for a subtype that has no PipeWire counterpart.
spa_video_format VideoFormatOf(REFGUID subtype);
// How the pictures of a format are to be read, stated with each format offered so that no
// consumer guesses: the camera's NV12 and YUY2 are BT.709 in limited range, its RGB is full
// range RGB with sRGB's transfer.
struct Colorimetry {
    spa_video_color_range range;
    spa_video_color_matrix matrix;
    spa_video_transfer_function transfer;
    spa_video_color_primaries primaries;
};
Colorimetry ColorimetryOf(spa_video_format format);

// The EnumFormat object of one camera type: fixed size and rate, and its colorimetry.
const spa_pod* FormatParam(spa_pod_builder& builder, const host::OfferedType& offered);

// The camera's type that a negotiated format stands for; -1 when none does.
int OfferedIndexOf(const std::vector<host::OfferedType>& offered, spa_video_format format,
                   std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                   std::uint32_t rateDenominator);
// The rows of one picture of the camera's type `type`.
PictureRows RowsOfType(const host::OfferedType& type);
// "NV12 1920x1080 60/1 fps", one line of --list-formats.
std::string DescribeOffered(const host::OfferedType& offered);

}  // namespace velmora::kest::camera::pipewire
