// The frame channel of each of the library's cameras. Camera 1 keeps the channel it always
// had, so producers written for one camera keep feeding it.
#pragma once

#include <array>
#include <cstdint>

#include "channel/frame_channel_layout.h"
#include "platform/api.h"

namespace velmora::kest::camera {

inline constexpr std::uint32_t kCameraCount = 8;

inline constexpr std::array<const WCHAR*, kCameraCount> kCameraChannelNames = {
    kFrameChannelName,
    KEST_WIDE("Global\\KestCamera.2.frames"),
    KEST_WIDE("Global\\KestCamera.3.frames"),
    KEST_WIDE("Global\\KestCamera.4.frames"),
    KEST_WIDE("Global\\KestCamera.5.frames"),
    KEST_WIDE("Global\\KestCamera.6.frames"),
    KEST_WIDE("Global\\KestCamera.7.frames"),
    KEST_WIDE("Global\\KestCamera.8.frames"),
};

inline constexpr bool IsCameraNumber(std::uint32_t camera) {
    return camera >= 1 && camera <= kCameraCount;
}

// Null for a number that names no camera.
inline constexpr const WCHAR* CameraChannelName(std::uint32_t camera) {
    return IsCameraNumber(camera) ? kCameraChannelNames[camera - 1] : nullptr;
}

}  // namespace velmora::kest::camera
