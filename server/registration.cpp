/*
 * Writes and removes the machine-wide registry entries through which COM finds the library for
 * each camera's class. Registration gets the library's path once, then creates a class key and the
 * server key beneath it for each camera in turn. Removal walks the same camera numbers and deletes
 * each class key as a tree, which takes the server key with it. The registry helpers pass plain
 * Win32 codes up, and the two per-camera functions turn them into HRESULTs.
 */
#include "server/registration.h"

#include "server/module_path.h"

namespace velmora::kest::camera {
namespace {

// A key handle, closed on every path; the result of closing is of no use to registration.
class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY Get() const { return key_; }
    // Overwrites the handle without closing an earlier one, so use it once, on an empty object.
    HKEY* Receive() { return &key_; }

  private:
    HKEY key_ = nullptr;
};

// A key that already exists is opened instead, so registering again simply rewrites the values.
LONG CreateMachineKey(const WCHAR* path, RegistryKey& key) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, key.Receive(), nullptr);
}

// The byte count includes the terminating NUL.
LONG SetString(const RegistryKey& key, const WCHAR* name, const WCHAR* text, std::size_t length) {
    // REG_SZ data is sized in bytes: "Both" has 4 characters, so with two-byte WCHARs (4 + 1) * 2
    // = 10 bytes are written.
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((length + 1) * sizeof(WCHAR)));
}

bool Failed(LONG result) {
    return static_cast<DWORD>(result) != ERROR_SUCCESS;
}

HRESULT FromWin32(LONG code) {
    return HRESULT_FROM_WIN32(code);
}

HRESULT RegisterCamera(std::uint32_t camera, const WideString& path) {
    using registration_text::Length;
    {
        RegistryKey classKey;
        if (LONG result = CreateMachineKey(CameraKeyPath(camera), classKey); Failed(result))
            return FromWin32(result);
        // A null name sets the key's default value, where COM keeps a class's display name.
        if (LONG result = SetString(classKey, nullptr, CameraSourceFriendlyName,
                                    Length(CameraSourceFriendlyName));
            Failed(result))
            return FromWin32(result);
    }
    RegistryKey serverKey;
    if (LONG result = CreateMachineKey(CameraServerKeyPath(camera), serverKey); Failed(result))
        return FromWin32(result);
    if (LONG result = SetString(serverKey, nullptr, path.c_str(), path.size()); Failed(result))
        return FromWin32(result);
    if (LONG result = SetString(serverKey, ThreadingModelName, ThreadingModelBoth,
                                Length(ThreadingModelBoth));
        Failed(result))
        return FromWin32(result);
    return S_OK;
}

HRESULT UnregisterCamera(std::uint32_t camera) {
    const LONG result = RegDeleteTreeW(HKEY_LOCAL_MACHINE, CameraKeyPath(camera));
    // ERROR_FILE_NOT_FOUND counts as success, so unregistering twice works.
    if (!Failed(result) || static_cast<DWORD>(result) == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return FromWin32(result);
}

}  // namespace
}  // namespace velmora::kest::camera

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    using namespace velmora::kest::camera;
    const WideString path = GetModulePath();
    if (path.empty()) {
        // A failure that left no error code behind must still not read as success.
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Cameras count from 1, because the key path functions index their tables with camera - 1.
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera) {
        if (HRESULT hr = RegisterCamera(camera, path); FAILED(hr))
            return hr;
    }
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    using namespace velmora::kest::camera;
    // A key that cannot go must not keep the others registered.
    HRESULT first = S_OK;
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera) {
        const HRESULT hr = UnregisterCamera(camera);
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}
