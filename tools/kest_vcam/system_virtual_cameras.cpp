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

using TypeQueryFunction = HRESULT(STDAPICALLTYPE*)(MFVirtualCameraType type, BOOL* supported);
using VersionFunction = LONG(WINAPI*)(OSVERSIONINFOW* version);

// The build as the kernel reports it: GetVersionEx answers what the program's manifest
// claims to know, not what runs.
DWORD SystemBuild() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return 0;
    const auto getVersion = reinterpret_cast<VersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!getVersion || getVersion(&version) != 0)
        return 0;
    return version.dwBuildNumber;
}

class SystemCameras final : public VirtualCameras {
  public:
    Support CheckSupport() override {
        SupportFacts facts;
        Create();
        facts.libraryLoaded = library_ != nullptr;
        facts.hasCreate = create_ != nullptr;
        if (library_) {
            const auto query = reinterpret_cast<TypeQueryFunction>(reinterpret_cast<void*>(
                GetProcAddress(library_, "MFIsVirtualCameraTypeSupported")));
            facts.hasTypeQuery = query != nullptr;
            if (query) {
                MediaFoundation mediaFoundation;
                facts.queryResult =
                    query(MFVirtualCameraType_SoftwareCameraSource, &facts.typeSupported);
            }
        }
        facts.build = SystemBuild();
        return JudgeSupport(facts);
    }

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
            bound_ = true;
            library_ = LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (library_) {
                create_ = reinterpret_cast<MFCreateVirtualCameraFunction>(
                    reinterpret_cast<void*>(GetProcAddress(library_, "MFCreateVirtualCamera")));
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
    HMODULE library_ = nullptr;  // kept loaded for the process's life
    MFCreateVirtualCameraFunction create_ = nullptr;
};

}  // namespace

std::unique_ptr<VirtualCameras> SystemVirtualCameras() {
    // Null when memory runs out, as nothing is thrown here.
    return std::unique_ptr<VirtualCameras>(new (std::nothrow) SystemCameras);
}

}  // namespace velmora::kest::vcam
