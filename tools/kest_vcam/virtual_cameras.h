// The system's virtual cameras, as kest-vcam uses them: a camera of one of the library's
// classes (the class of camera number `camera`), named by its friendly name, lifetime and
// access. The system is one implementation; tests give their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/api.h"
#include "platform/windows/virtual_camera.h"
#include "tools/kest_vcam/virtual_camera_support.h"

namespace velmora::kest::vcam {

struct CameraIdentity {
    std::uint32_t camera = 1;
    std::wstring friendlyName;
    MFVirtualCameraLifetime lifetime = MFVirtualCameraLifetime_System;
    MFVirtualCameraAccess access = MFVirtualCameraAccess_CurrentUser;

    bool operator==(const CameraIdentity&) const = default;
};

// The call that failed and its result; `call` is null on success.
struct CallOutcome {
    const char* call = nullptr;
    HRESULT hr = S_OK;
};

class VirtualCameras {
  public:
    virtual ~VirtualCameras() = default;
    // Whether the system can make virtual cameras, and what it lacks where it cannot
    // (before Windows 11, on a Windows 11 without the function, under Wine).
    virtual Support CheckSupport() = 0;
    // The same identity names the same camera, for adding and for removing it.
    virtual CallOutcome Add(const CameraIdentity& camera) = 0;
    virtual CallOutcome Remove(const CameraIdentity& camera) = 0;
};

// MFCreateVirtualCamera of mfsensorgroup.dll, bound from the system folder at first use, and
// its support check.
std::unique_ptr<VirtualCameras> SystemVirtualCameras();

}  // namespace velmora::kest::vcam
