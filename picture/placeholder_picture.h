// The picture the camera shows while the producer is silent.
#pragma once

#include <cstdint>
#include <span>

#include "picture/picture_size.h"

namespace velmora::kest::camera {

// Draws the dark grey "Kest: waiting for video" picture into `target` (BGRA rows `stride`
// bytes apart). Returns false without writing when stride < width * 4 or the target is
// shorter than height * stride; returns false with the width x height area filled opaque
// black when drawing cannot be done. Only the first width * 4 bytes of each row are written.
bool RenderPlaceholder(std::span<std::uint8_t> target, std::uint64_t stride, PictureSize size);

}  // namespace velmora::kest::camera
