// How OBS's raw video reaches the SDK: the pixel formats it takes as they come, the one OBS is
// asked to convert to for the rest, and a frame's planes as an SDK picture.
#pragma once

#include <media-io/video-io.h>

#include <optional>

#include "producer/kest_producer.h"

namespace velmora::kest::camera::obs {

// The SDK's format for frames of `format`, or nothing where the SDK has no 8-bit reading of
// them. Formats with an alpha plane publish their colour planes alone.
std::optional<KestProducerPixelFormat> SdkFormatFor(video_format format);

// What the output asks OBS for and how it reads each frame.
struct FrameLayout {
    // Set on the output whatever OBS sends, so that no one else's conversion can change the
    // frames' format under the picture below.
    video_scale_info conversion{};
    // The picture of every frame, without its planes.
    KestProducerPicture picture{};
};

// The program's own format where the SDK takes it, else NV12 at the same size (the format
// OBS makes by default, so its converter does the least), each with OBS's matrix and range.
FrameLayout LayoutFor(const video_output_info& video);

// `layout`'s picture with the frame's planes.
KestProducerPicture PictureOf(const FrameLayout& layout, const video_data& frame);

}  // namespace velmora::kest::camera::obs
