// Whether a consumer's heartbeat counts as a sign of life.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

// 0 is the value of a header no consumer has touched. A heartbeat ahead of `now` cannot
// come from the clock both sides read, so it vouches for nothing.
inline bool IsHeartbeatFresh(std::uint64_t heartbeat, std::uint64_t now, std::uint64_t maxAge) {
    return heartbeat != 0 && heartbeat <= now && now - heartbeat <= maxAge;
}

}  // namespace velmora::kest::camera
