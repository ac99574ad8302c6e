// The COM registration of CameraSourceClsid under HKEY_LOCAL_MACHINE: the friendly name,
// the library's path and its threading model.
#pragma once

#include <array>
#include <cstddef>

#include "platform/api.h"
#include "platform/export.h"
#include "server/camera_source_clsid.h"

namespace velmora::kest::camera {

namespace registration_text {

constexpr std::size_t Length(const WCHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Joined at compile time, so the key paths cannot drift from CameraSourceClsidText.
template <std::size_t Size>
constexpr std::array<WCHAR, Size> Join(const WCHAR* first, const WCHAR* second) {
    std::array<WCHAR, Size> joined{};
    std::size_t at = 0;
    for (const WCHAR* c = first; *c != 0; ++c)
        joined[at++] = *c;
    for (const WCHAR* c = second; *c != 0; ++c)
        joined[at++] = *c;
    return joined;
}

inline constexpr const WCHAR* ClsidFolder = KEST_WIDE("SOFTWARE\\Classes\\CLSID\\");
inline constexpr const WCHAR* ServerSubkey = KEST_WIDE("\\InprocServer32");

inline constexpr auto KeyPath = Join<Length(ClsidFolder) + Length(CameraSourceClsidText) + 1>(
    ClsidFolder, CameraSourceClsidText);
inline constexpr auto ServerKeyPath =
    Join<Length(KeyPath.data()) + Length(ServerSubkey) + 1>(KeyPath.data(), ServerSubkey);

static_assert(Length(CameraSourceClsidText) == 38, "registry text of a GUID");

}  // namespace registration_text

// "SOFTWARE\Classes\CLSID\" followed by CameraSourceClsidText.
inline constexpr const WCHAR* CameraSourceKeyPath = registration_text::KeyPath.data();
// CameraSourceKeyPath + "\InprocServer32".
inline constexpr const WCHAR* CameraSourceServerKeyPath = registration_text::ServerKeyPath.data();

inline constexpr const WCHAR* CameraSourceFriendlyName = KEST_WIDE("Kest Camera Source");
inline constexpr const WCHAR* ThreadingModelName = KEST_WIDE("ThreadingModel");
inline constexpr const WCHAR* ThreadingModelBoth = KEST_WIDE("Both");

}  // namespace velmora::kest::camera

// Writes the registration; nothing written before a failing step is rolled back.
extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer();
// Removes the CLSID key with everything beneath it; a missing key is already unregistered.
extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer();
