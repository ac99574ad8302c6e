// The local wall-clock time the test pattern shows.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

std::uint32_t LocalMillisecondsOfDay();

}  // namespace velmora::kest::camera
