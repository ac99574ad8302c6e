/*
 * Carries out adding and removing of virtual cameras through the Media Foundation function that
 * creates them. Both operations take the same path: bind the function, look up the camera's class,
 * start COM and Media Foundation, create the camera object from the identity, then apply the one
 * step that differs. The bound function is kept between calls, while COM and Media Foundation live
 * for a single call.
 */
#include <new>

#include "platform/com_ptr.h"
#include "server/camera_identity.h"
#include "tools/kest_vcam/virtual_cameras.h"

namespace velmora::kest::vcam {
namespace {

using camera::FindCamera;

// Started for the virtual-camera calls only, as any Media Foundation client does.
class MediaFoundation {
  public:
    MediaFoundation() {
        // S_FALSE, given when the thread already has COM, counts as success and still needs its
        // CoUninitialize; a failure must not be balanced by one.
        comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        started_ = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET));
    }
    ~MediaFoundation() {
        if (started_)
            MFShutdown();
        if (comStarted_)
            CoUninitialize();
    }
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;

  private:
    bool comStarted_ = false;
    bool started_ = false;
};

class SystemCameras final : public VirtualCameras {
  public:
    bool IsSupported() override { return Create() != nullptr; }

    CallOutcome Add(const CameraIdentity& camera) override {
        return Run(camera, "IMFVirtualCamera::Start",
                   [](IMFVirtualCamera* made) { return made->Start(nullptr); });
    }

    CallOutcome Remove(const CameraIdentity& camera) override {
        return Run(camera, "IMFVirtualCamera::Remove",
                   [](IMFVirtualCamera* made) { return made->Remove(); });
    }

  private:
    // Bound from the system directory only: older Windows (and Wine) lack it.
    MFCreateVirtualCameraFunction Create() {
        if (!bound_) {
            // Set before the attempt, so a failed load is remembered and not tried again. The
            // library stays loaded, as create_ points into it.
            bound_ = true;
            HMODULE library =
                LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (library) {
                create_ = reinterpret_cast<MFCreateVirtualCameraFunction>(
                    reinterpret_cast<void*>(GetProcAddress(library, "MFCreateVirtualCamera")));
            }
        }
        return create_;
    }

    template <class Step>
    CallOutcome Run(const CameraIdentity& camera, const char* stepName, Step step) {
        MFCreateVirtualCameraFunction function = Create();
        if (!function)
            return {"MFCreateVirtualCamera", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)};
        const auto* source = FindCamera(camera.camera);
        if (!source)
            return {"MFCreateVirtualCamera", E_INVALIDARG};
        MediaFoundation mediaFoundation;
        // Declared after mediaFoundation, so the camera object is released before Media Foundation
        // and COM are shut down.
        ComPtr<IMFVirtualCamera> made;
        HRESULT hr =
            function(MFVirtualCameraType_SoftwareCameraSource, camera.lifetime, camera.access,
                     camera.friendlyName.c_str(), source->clsidText, nullptr, 0, made.Put());
        if (FAILED(hr))
            return {"MFCreateVirtualCamera", hr};
        hr = step(made.Get());
        // Runs whether or not the step succeeded; its own result is dropped so that the step's is
        // the one reported.
        made->Shutdown();
        if (FAILED(hr))
            return {stepName, hr};
        return {};
    }

    bool bound_ = false;
    MFCreateVirtualCameraFunction create_ = nullptr;
};

}  // namespace

std::unique_ptr<VirtualCameras> SystemVirtualCameras() {
    // Null when memory runs out, as nothing is thrown here.
    return std::unique_ptr<VirtualCameras>(new (std::nothrow) SystemCameras);
}

}  // namespace velmora::kest::vcam
