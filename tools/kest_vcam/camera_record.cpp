#include "tools/kest_vcam/camera_record.h"

#include <string>

#include "tools/kest_vcam/vcam_options.h"

namespace velmora::kest::vcam {
namespace {

constexpr wchar_t kNameValue[] = L"FriendlyName";
constexpr wchar_t kLifetimeValue[] = L"Lifetime";

HKEY RootOf(MFVirtualCameraAccess access) {
    return access == MFVirtualCameraAccess_AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

std::optional<CameraIdentity> ReadRecord(MFVirtualCameraAccess access) {
    CameraIdentity camera;
    camera.access = access;
    wchar_t name[kMaxFriendlyNameLength + 1] = {};
    DWORD bytes = sizeof name;
    if (RegGetValueW(RootOf(access), kRecordKeyPath, kNameValue, RRF_RT_REG_SZ, nullptr, name,
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    camera.friendlyName = name;
    DWORD lifetime = 0;
    bytes = sizeof lifetime;
    if (RegGetValueW(RootOf(access), kRecordKeyPath, kLifetimeValue, RRF_RT_REG_DWORD, nullptr,
                     &lifetime, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (camera.friendlyName.empty() || (lifetime != MFVirtualCameraLifetime_Session &&
                                        lifetime != MFVirtualCameraLifetime_System)) {
        return std::nullopt;
    }
    camera.lifetime = static_cast<MFVirtualCameraLifetime>(lifetime);
    return camera;
}

LSTATUS WriteRecord(const CameraIdentity& camera) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(RootOf(camera.access), kRecordKeyPath, 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, kNameValue, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(camera.friendlyName.c_str()),
                            static_cast<DWORD>((camera.friendlyName.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS) {
        const DWORD lifetime = camera.lifetime;
        status = RegSetValueExW(key, kLifetimeValue, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&lifetime), sizeof lifetime);
    }
    RegCloseKey(key);
    return status;
}

LSTATUS DeleteRecord(MFVirtualCameraAccess access) {
    const LSTATUS status = RegDeleteTreeW(RootOf(access), kRecordKeyPath);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return status;
    // The product's own key goes too once nothing else is under it.
    RegDeleteKeyW(RootOf(access), L"SOFTWARE\\Kest Camera");
    return ERROR_SUCCESS;
}

}  // namespace velmora::kest::vcam
