// The one class the library serves, as a GUID and as the registry's text form of it.
#pragma once

#include "platform/api.h"

namespace velmora::kest::camera {

// {5977AE4F-1C65-48A0-B45F-8D50B8E2A014}
inline constexpr CLSID CameraSourceClsid = {
    0x5977AE4F, 0x1C65, 0x48A0, {0xB4, 0x5F, 0x8D, 0x50, 0xB8, 0xE2, 0xA0, 0x14}};

// 38 characters, upper-case hexadecimal digits in braces; names the same GUID as above.
inline constexpr const WCHAR* CameraSourceClsidText =
    KEST_WIDE("{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}");

}  // namespace velmora::kest::camera
