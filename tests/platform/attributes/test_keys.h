// Keys that no Media Foundation component uses, so a store holds only what a test put in.
#pragma once

#include "platform/api.h"

namespace velmora::kest::testing {

inline GUID TestKey(std::uint32_t n) {
    return GUID{0x6b657374u,
                0x7465,
                0x7374,
                {0x8e, 0x11, 0x2a, 0x4d, 0x00, 0x00, 0x00, static_cast<BYTE>(n)}};
}

}  // namespace velmora::kest::testing
