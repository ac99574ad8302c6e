// The caller's buffer as the placeholder picture sees it: which buffers are accepted and
// the opaque black picture that stands in when drawing cannot be done.
#pragma once

#include <cstdint>
#include <span>

#include "picture/placeholder_picture.h"

namespace velmora::kest::camera {

// True when `stride` holds a row of `size.width` pixels and `target` holds `size.height`
// rows of `stride` bytes. A row count times stride that does not fit in 64 bits is refused
// rather than allowed to wrap.
bool PlaceholderTargetAccepted(std::span<const std::uint8_t> target, std::uint64_t stride,
                               PictureSize size);

// Writes 0, 0, 0, 255 into every pixel of the width x height area; the bytes of each row
// beyond width * 4 keep their contents. Expects an accepted target.
void FillPlaceholderFallback(std::span<std::uint8_t> target, std::uint64_t stride,
                             PictureSize size);

}  // namespace velmora::kest::camera
