// What `kest-vcam add` made, kept so that `remove` can name the same camera whatever name,
// lifetime and access it was made with: under HKEY_CURRENT_USER for a camera of this user,
// under HKEY_LOCAL_MACHINE (administrators only) for one of all users.
#pragma once

#include <optional>

#include "tools/kest_vcam/virtual_cameras.h"

namespace velmora::kest::vcam {

inline constexpr wchar_t kRecordKeyPath[] = L"SOFTWARE\\Kest Camera\\Virtual Camera";

// Nothing when no camera of that access is recorded, or the record is not one add writes.
std::optional<CameraIdentity> ReadRecord(MFVirtualCameraAccess access);
// Win32 error codes, ERROR_SUCCESS on success.
LSTATUS WriteRecord(const CameraIdentity& camera);
LSTATUS DeleteRecord(MFVirtualCameraAccess access);

}  // namespace velmora::kest::vcam
