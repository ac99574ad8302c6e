/*
 * Words an HRESULT as eight hex digits and joins it to the name of the call that failed.
 */
#include "tools/camera_host/host_failure.h"

#include <cstdint>
#include <cstdio>

namespace velmora::kest::camera::host {

std::string HresultHex(HRESULT hr) {
    char text[16];
    // "0x", eight digits and the terminator take 11 of the 16 characters.
    std::snprintf(text, sizeof text, "0x%08X",
                  static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
    return text;
}

HostFailure CallFailed(const char* method, HRESULT hr) {
    return {kExitCallFailed, std::string(method) + " failed: " + HresultHex(hr)};
}

}  // namespace velmora::kest::camera::host
