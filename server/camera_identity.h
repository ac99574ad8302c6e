// What names one of the library's cameras: its number, its class, its frame channel and the
// name it gets when nobody chose one. The one mapping from a camera number to all of them.
#pragma once

#include <array>
#include <cstdint>

#include "channel/camera_channel_name.h"
#include "platform/api.h"
#include "server/camera_source_clsid.h"

namespace velmora::kest::camera {

struct CameraIdentity {
    std::uint32_t number;
    const CLSID* clsid;
    const WCHAR* clsidText;
    const WCHAR* channelName;
    const WCHAR* defaultName;
};

inline constexpr std::array<const WCHAR*, kCameraCount> kCameraDefaultNames = {
    KEST_WIDE("Kest Camera"),   KEST_WIDE("Kest Camera 2"), KEST_WIDE("Kest Camera 3"),
    KEST_WIDE("Kest Camera 4"), KEST_WIDE("Kest Camera 5"), KEST_WIDE("Kest Camera 6"),
    KEST_WIDE("Kest Camera 7"), KEST_WIDE("Kest Camera 8"),
};

inline constexpr std::array<CameraIdentity, kCameraCount> kCameras = [] {
    std::array<CameraIdentity, kCameraCount> made{};
    for (std::uint32_t i = 0; i < kCameraCount; ++i)
        made[i] = {i + 1, &kCameraClsids[i], kCameraClsidTexts[i], kCameraChannelNames[i],
                   kCameraDefaultNames[i]};
    return made;
}();

// Null for a number outside 1 to kCameraCount.
constexpr const CameraIdentity* FindCamera(std::uint32_t number) {
    return IsCameraNumber(number) ? &kCameras[number - 1] : nullptr;
}

// The camera whose class `clsid` is, or null.
inline const CameraIdentity* FindCameraByClsid(REFCLSID clsid) {
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        if (IsEqualCLSID(clsid, kCameraClsids[number - 1]))
            return FindCamera(number);
    }
    return nullptr;
}

}  // namespace velmora::kest::camera
