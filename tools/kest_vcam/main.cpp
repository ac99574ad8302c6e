// kest-vcam: makes the camera appear on Windows 11 as a virtual camera, removes it, or says
// where things stand.
//   kest-vcam add|remove|status [--all-users]
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "platform/windows/virtual_camera.h"
#include "server/camera_source_clsid.h"

namespace {

using velmora::kest::camera::CameraSourceClsidText;

constexpr wchar_t kFriendlyName[] = L"Kest Camera";

enum ExitCode { kSuccess = 0, kFailed = 1, kUsage = 2, kUnsupported = 3 };

int Usage() {
    std::fprintf(stderr, "usage: kest-vcam add|remove|status [--all-users]\n");
    return kUsage;
}

int Report(const char* call, HRESULT hr) {
    std::fprintf(stderr, "kest-vcam: %s failed: 0x%08lX\n", call, static_cast<unsigned long>(hr));
    return kFailed;
}

// Bound at run time from the system directory only: older Windows (and Wine) lack it.
MFCreateVirtualCameraFunction BindCreateVirtualCamera() {
    HMODULE library = LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return nullptr;
    return reinterpret_cast<MFCreateVirtualCameraFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "MFCreateVirtualCamera")));
}

// The library path the camera class is registered with, or empty.
std::wstring RegisteredLibrary() {
    const std::wstring key =
        std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + CameraSourceClsidText + L"\\InprocServer32";
    wchar_t path[4096] = {};
    DWORD bytes = sizeof path - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path,
                     &bytes) != ERROR_SUCCESS) {
        return {};
    }
    return path;
}

class MediaFoundation {
  public:
    MediaFoundation() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        started = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET));
    }
    ~MediaFoundation() {
        if (started)
            MFShutdown();
        CoUninitialize();
    }
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;

  private:
    bool started = false;
};

int Run(const std::wstring& command, bool allUsers) {
    MFCreateVirtualCameraFunction create = BindCreateVirtualCamera();
    if (!create) {
        std::fprintf(stderr,
                     "kest-vcam: this system has no virtual camera support "
                     "(MFCreateVirtualCamera needs Windows 11, build 22000 or later)\n");
        return kUnsupported;
    }
    const std::wstring library = RegisteredLibrary();
    if (command == L"status") {
        std::printf("virtual camera support: yes\n");
        if (library.empty()) {
            std::printf(
                "camera class: not registered (run regsvr32 KestCamera.dll as "
                "administrator)\n");
            return kFailed;
        }
        std::printf("camera class: registered, %ls\n", library.c_str());
        return kSuccess;
    }
    if (command == L"add" && library.empty()) {
        std::fprintf(stderr,
                     "kest-vcam: the camera class is not registered; run regsvr32 "
                     "KestCamera.dll as administrator first\n");
        return kFailed;
    }

    MediaFoundation mediaFoundation;
    // The same parameters name the same camera, for adding and for removing it.
    velmora::kest::ComPtr<IMFVirtualCamera> camera;
    HRESULT hr =
        create(MFVirtualCameraType_SoftwareCameraSource, MFVirtualCameraLifetime_System,
               allUsers ? MFVirtualCameraAccess_AllUsers : MFVirtualCameraAccess_CurrentUser,
               kFriendlyName, CameraSourceClsidText, nullptr, 0, camera.Put());
    if (FAILED(hr))
        return Report("MFCreateVirtualCamera", hr);
    if (command == L"add") {
        hr = camera->Start(nullptr);
        camera->Shutdown();
        if (FAILED(hr))
            return Report("IMFVirtualCamera::Start", hr);
        std::printf(
            "added \"Kest Camera\" (apps show it as \"Kest Camera Windows Virtual "
            "Camera\")\n");
        return kSuccess;
    }
    hr = camera->Remove();
    camera->Shutdown();
    if (FAILED(hr))
        return Report("IMFVirtualCamera::Remove", hr);
    std::printf("removed \"Kest Camera\"\n");
    return kSuccess;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3)
        return Usage();
    const std::wstring command = argv[1];
    if (command != L"add" && command != L"remove" && command != L"status")
        return Usage();
    bool allUsers = false;
    if (argc == 3) {
        if (std::wcscmp(argv[2], L"--all-users") != 0)
            return Usage();
        allUsers = true;
    }
    return Run(command, allUsers);
}
