// The clocks of a sample request: the platform's system time for the placeholder timer, and
// the heartbeat's clock.
#pragma once

#include <cstdint>

#include "channel/heartbeat_clock.h"
#include "platform/api.h"

namespace velmora::kest::camera {

// MFGetSystemTime in nanoseconds: the placeholder timer's clock.
inline std::uint64_t RequestTimeNanoseconds() {
    return static_cast<std::uint64_t>(MFGetSystemTime()) * 100;
}

}  // namespace velmora::kest::camera
