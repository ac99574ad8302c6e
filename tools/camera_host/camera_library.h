// The camera library, loaded by path, and the four entry points an in-process COM server
// exports. The library stays loaded until the process ends: a host has no use for the
// unload itself, only for the library's answer to DllCanUnloadNow.
#pragma once

#include <string>

#include "platform/api.h"
#include "tools/camera_host/camera_module.h"
#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

struct CameraExports {
    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow)() = nullptr;
    HRESULT(STDAPICALLTYPE* registerServer)() = nullptr;
    HRESULT(STDAPICALLTYPE* unregisterServer)() = nullptr;
};

// Loads the library and resolves all four exports; a failure names the path and what is
// missing.
bool LoadCameraLibrary(const std::string& path, CameraExports& exports, HostFailure& failure);

// DllCanUnloadNow once every reference is gone. A released sample hands its buffer back to
// the camera on one of the platform's callback threads, so the library may say S_FALSE for a
// moment after the last release; COM asks again later too. Asked until it agrees, for at most
// two seconds.
HRESULT AskToUnload(const CameraExports& exports);

}  // namespace velmora::kest::camera::host
