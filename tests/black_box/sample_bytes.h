// The payload of a camera sample as a client reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api.h"

namespace velmora::kest::camera::testing {

// Copies the current bytes of the sample's one buffer. Fails when the sample has another
// number of buffers or the buffer cannot be locked.
HRESULT CopySampleBytes(IMFSample* sample, std::vector<std::uint8_t>& bytes);

}  // namespace velmora::kest::camera::testing
