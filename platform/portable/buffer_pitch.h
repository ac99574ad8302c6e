// Bytes a test has 2D buffers add to the pitch they would choose, so that a writer which
// takes a pitch for the row length is caught (see testing::SetExtraPitchOf2DBuffers).
#pragma once

#include <cstdint>

namespace velmora::kest::portable {

std::uint32_t ExtraPitchOf2DBuffers();

}  // namespace velmora::kest::portable
