// What `kest-vcam add` made, kept so that `remove` can name the same camera whatever name,
// lifetime and access it was made with: under HKEY_CURRENT_USER for a camera of this user,
// under HKEY_LOCAL_MACHINE (administrators only) for one of all users. One record per camera
// number and access; camera 1's key is the one earlier versions wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/kest_vcam/virtual_cameras.h"

namespace velmora::kest::vcam {

inline constexpr wchar_t kRecordKeyPath[] = L"SOFTWARE\\Kest Camera\\Virtual Camera";

// kRecordKeyPath for camera 1, "...\\Virtual Camera N" for camera N.
std::wstring RecordKeyPath(std::uint32_t camera);

// Nothing when no camera of that number and access is recorded, or the record is not one
// add writes.
std::optional<CameraIdentity> ReadRecord(std::uint32_t camera, MFVirtualCameraAccess access);
// Win32 error codes, ERROR_SUCCESS on success.
LSTATUS WriteRecord(const CameraIdentity& camera);
LSTATUS DeleteRecord(std::uint32_t camera, MFVirtualCameraAccess access);

}  // namespace velmora::kest::vcam
