// The COM registration of every camera's class under HKEY_LOCAL_MACHINE: the friendly name,
// the library's path and its threading model, the same for each class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Joined at compile time, so the key paths cannot drift from the classes' registry texts.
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

inline constexpr std::size_t kClsidTextLength = 38;
inline constexpr std::size_t kKeyPathSize = Length(ClsidFolder) + kClsidTextLength + 1;
inline constexpr std::size_t kServerKeyPathSize = kKeyPathSize + Length(ServerSubkey);

constexpr std::array<std::array<WCHAR, kKeyPathSize>, kCameraCount> KeyPaths() {
    std::array<std::array<WCHAR, kKeyPathSize>, kCameraCount> paths{};
    for (std::size_t i = 0; i < kCameraCount; ++i)
        paths[i] = Join<kKeyPathSize>(ClsidFolder, kCameraClsidTexts[i]);
    return paths;
}

constexpr std::array<std::array<WCHAR, kServerKeyPathSize>, kCameraCount> ServerKeyPaths() {
    std::array<std::array<WCHAR, kServerKeyPathSize>, kCameraCount> paths{};
    for (std::size_t i = 0; i < kCameraCount; ++i)
        paths[i] = Join<kServerKeyPathSize>(KeyPaths()[i].data(), ServerSubkey);
    return paths;
}

constexpr bool AllClsidTextsHaveGuidLength() {
    for (const WCHAR* text : kCameraClsidTexts) {
        if (Length(text) != kClsidTextLength)
            return false;
    }
    return true;
}
static_assert(AllClsidTextsHaveGuidLength(), "registry text of a GUID");

inline constexpr auto kKeyPaths = KeyPaths();
inline constexpr auto kServerKeyPaths = ServerKeyPaths();

}  // namespace registration_text

// "SOFTWARE\Classes\CLSID\" followed by the registry text of camera `camera`'s class.
constexpr const WCHAR* CameraKeyPath(std::uint32_t camera) {
    return registration_text::kKeyPaths[camera - 1].data();
}
// CameraKeyPath(camera) + "\InprocServer32".
constexpr const WCHAR* CameraServerKeyPath(std::uint32_t camera) {
    return registration_text::kServerKeyPaths[camera - 1].data();
}

// Camera 1's keys.
inline constexpr const WCHAR* CameraSourceKeyPath = CameraKeyPath(1);
inline constexpr const WCHAR* CameraSourceServerKeyPath = CameraServerKeyPath(1);

inline constexpr const WCHAR* CameraSourceFriendlyName = KEST_WIDE("Kest Camera Source");
inline constexpr const WCHAR* ThreadingModelName = KEST_WIDE("ThreadingModel");
inline constexpr const WCHAR* ThreadingModelBoth = KEST_WIDE("Both");

}  // namespace velmora::kest::camera

// Registers every camera's class in turn, stopping at the first failure; nothing written
// before a failing step is rolled back.
extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer();
// Removes every camera's CLSID key with everything beneath it; a missing key is already
// unregistered. Every key is attempted; the first failure is the answer.
extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer();
