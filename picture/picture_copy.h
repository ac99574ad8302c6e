// Copies of whole pictures that the camera keeps for later.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera {

// Copies `source` into `kept`, a copy that is not read again soon, with stores that pass the
// caches by where the processor has them, and, when `second` is not empty, the same bytes
// into `second` from the same reads, with ordinary stores, so that its reader finds it in
// the cache. The two copies agree even while another process rewrites the source. False,
// copying nothing, when a destination is shorter than the source. No two ranges may overlap.
bool CopyPicture(std::span<const std::uint8_t> source, std::span<std::uint8_t> kept,
                 std::span<std::uint8_t> second = {});

}  // namespace velmora::kest::camera
