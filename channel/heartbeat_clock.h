// The heartbeat's clock, read by the camera when it writes the heartbeat and by producers
// when they judge its age: the performance counter in whole microseconds since its origin.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace velmora::kest::camera {

// floor(counter * 1e9 / frequency), without overflow: whole seconds and the remainder's
// share are scaled separately.
inline std::uint64_t CounterToNanoseconds(std::uint64_t counter, std::uint64_t frequency) {
    const std::uint64_t seconds = counter / frequency;
    const std::uint64_t remainder = counter % frequency;
    return seconds * 1000000000u + remainder * 1000000000u / frequency;
}

inline std::uint64_t HeartbeatMicroseconds() {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0)
        return 0;
    return CounterToNanoseconds(static_cast<std::uint64_t>(counter.QuadPart),
                                static_cast<std::uint64_t>(frequency.QuadPart)) /
           1000u;
}

}  // namespace velmora::kest::camera
