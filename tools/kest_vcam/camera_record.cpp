/*
 * Stores a virtual camera's name and lifetime in the registry. The number and access are not
 * stored as values: they choose the key and the root, so a caller must supply the same pair to
 * find a record again. Reading gives a complete record or nothing.
 */
#include "tools/kest_vcam/camera_record.h"

#include "tools/kest_vcam/vcam_options.h"

namespace velmora::kest::vcam {
namespace {

constexpr wchar_t kNameValue[] = L"FriendlyName";
constexpr wchar_t kLifetimeValue[] = L"Lifetime";

HKEY RootOf(MFVirtualCameraAccess access) {
    return access == MFVirtualCameraAccess_AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

std::wstring RecordKeyPath(std::uint32_t camera) {
    std::wstring path = kRecordKeyPath;
    // Camera 2 gets "SOFTWARE\Kest Camera\Virtual Camera 2"; camera 1 has no suffix.
    if (camera != 1)
        path += L" " + std::to_wstring(camera);
    return path;
}

std::optional<CameraIdentity> ReadRecord(std::uint32_t number, MFVirtualCameraAccess access) {
    const std::wstring path = RecordKeyPath(number);
    CameraIdentity camera;
    camera.camera = number;
    camera.access = access;
    // Room for the longest allowed name and its terminator; a longer stored name makes the call
    // fail, and the record counts as absent.
    wchar_t name[kMaxFriendlyNameLength + 1] = {};
    DWORD bytes = sizeof name;
    if (RegGetValueW(RootOf(access), path.c_str(), kNameValue, RRF_RT_REG_SZ, nullptr, name,
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    camera.friendlyName = name;
    DWORD lifetime = 0;
    // The first call overwrote bytes with the name's size, so it must be set again.
    bytes = sizeof lifetime;
    if (RegGetValueW(RootOf(access), path.c_str(), kLifetimeValue, RRF_RT_REG_DWORD, nullptr,
                     &lifetime, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The registry can hold any number here, so it is checked before the cast to the enum.
    if (camera.friendlyName.empty() || (lifetime != MFVirtualCameraLifetime_Session &&
                                        lifetime != MFVirtualCameraLifetime_System)) {
        return std::nullopt;
    }
    camera.lifetime = static_cast<MFVirtualCameraLifetime>(lifetime);
    return camera;
}

LSTATUS WriteRecord(const CameraIdentity& camera) {
    HKEY key = nullptr;
    const std::wstring path = RecordKeyPath(camera.camera);
    LSTATUS status = RegCreateKeyExW(RootOf(camera.access), path.c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // REG_SZ data is sized in bytes with its terminator: a four-letter name takes (4 + 1) * 2 =
    // 10.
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

LSTATUS DeleteRecord(std::uint32_t camera, MFVirtualCameraAccess access) {
    // A record that is already gone counts as deleted, so removing twice succeeds.
    const LSTATUS status = RegDeleteTreeW(RootOf(access), RecordKeyPath(camera).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return status;
    // The product's own key goes too once no other camera's record is under it.
    RegDeleteKeyW(RootOf(access), L"SOFTWARE\\Kest Camera");
    // RegDeleteKeyW refuses a key that still has subkeys, so its failure is normal while other
    // records remain and is not reported.
    return ERROR_SUCCESS;
}

}  // namespace velmora::kest::vcam
