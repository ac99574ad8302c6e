// A mapped GStreamer video frame described as the producer SDK's picture: the SDK's pixel
// format for each caps format the element accepts, its planes and strides as GstVideoInfo
// (or the buffer's video meta) lays them out, and its YUV matrix and range.
#pragma once

#include <gst/video/video.h>

#include <cstdint>

#include "producer/kest_producer.h"

namespace velmora::kest::camera::camsink {

// The SDK's format for a GStreamer one, or 0 where the SDK has none.
std::int32_t ProducerFormatOf(GstVideoFormat format);

// The caps formats the element accepts, in GStreamer's caps notation: "{ BGRA, ... }".
const char* AcceptedFormats();

// The frame's pixels without a copy: valid while the frame stays mapped.
KestProducerPicture PictureOf(const GstVideoFrame& frame);

}  // namespace velmora::kest::camera::camsink
