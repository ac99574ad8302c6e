// The camera's media types as PipeWire raw video formats: NV12 is NV12, YUY2 is YUY2 (Y0 U Y1
// V), Media Foundation's RGB32 (blue, green, red, unused) is BGRx, and the same RGB32 is also
// offered as I420 in BT.601, converted here, for the consumers that read YUV that way.
#pragma once

#include <spa/param/video/color.h>
#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/camera_host/camera_session.h"
#include "tools/kest_pipewire/frame_copy.h"

namespace velmora::kest::camera::pipewire {

// SPA_VIDEO_FORMAT_UNKNOWN for a subtype that has no PipeWire counterpart.
spa_video_format VideoFormatOf(REFGUID subtype);
// How the pictures of a format are to be read, stated with each format offered so that no
// consumer need guess: the camera's NV12 and YUY2 are BT.709 in limited range, its RGB is
// full range RGB with sRGB's transfer, and the I420 made from that RGB is BT.601 in limited
// range.
struct Colorimetry {
    spa_video_color_range range;
    spa_video_color_matrix matrix;
    spa_video_transfer_function transfer;
    spa_video_color_primaries primaries;
};
Colorimetry ColorimetryOf(spa_video_format format);

// One format of the node: the camera's type `type` (an index into its offered types) handed
// over as `format`, the type's own or I420 converted from its RGB32.
struct NodeFormat {
    std::size_t type = 0;
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
};
// The node's formats in the order offered: mode by mode in the camera's order, and within a
// mode BGRx first, exact for every consumer and what one that leaves the format open takes,
// then I420 twice, then the camera's NV12 and YUY2. Browsers read no colorimetry; Firefox
// takes the first of a mode's formats that it reads, Chromium the first or the second, so
// both take the I420, and PipeWire links the first of the two.
std::vector<NodeFormat> NodeFormatsOf(const std::vector<host::OfferedType>& offered);

// The EnumFormat object of one node format: fixed size and rate, and its colorimetry.
const spa_pod* FormatParam(spa_pod_builder& builder, const host::OfferedType& type,
                           spa_video_format format);

// The node format that a negotiated format stands for; -1 when none does.
int NodeFormatIndexOf(const std::vector<NodeFormat>& formats,
                      const std::vector<host::OfferedType>& offered, spa_video_format format,
                      std::uint32_t width, std::uint32_t height, std::uint32_t rateNumerator,
                      std::uint32_t rateDenominator);

// What one buffer of a node format holds: its size and the stride of its first plane.
struct BufferShape {
    std::size_t size = 0;
    std::size_t stride = 0;
};
BufferShape BufferShapeOf(const host::OfferedType& type, spa_video_format format);

// The rows of one picture of the camera's type `type`.
PictureRows RowsOfType(const host::OfferedType& type);
// "NV12 (PipeWire NV12) 1920x1080 60/1 fps", one line of --list-formats.
std::string DescribeNodeFormat(const host::OfferedType& type, spa_video_format format);

}  // namespace velmora::kest::camera::pipewire
