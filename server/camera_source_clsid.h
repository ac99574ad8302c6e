// The classes the library serves, one per camera, as GUIDs and as the registry's text form
// of them. Camera 1's class is the one the library has always served.
#pragma once

#include <array>

#include "channel/camera_channel_name.h"
#include "platform/api.h"

namespace velmora::kest::camera {

inline constexpr std::array<CLSID, kCameraCount> kCameraClsids = {{
    {0x5977AE4F, 0x1C65, 0x48A0, {0xB4, 0x5F, 0x8D, 0x50, 0xB8, 0xE2, 0xA0, 0x14}},  // camera 1
    {0x58F73160, 0x5FB0, 0x406E, {0x8C, 0xA9, 0x49, 0xA7, 0x0D, 0xF7, 0xE3, 0xC8}},  // camera 2
    {0xA1BCC398, 0x5944, 0x41C5, {0x8C, 0xBE, 0xA2, 0x72, 0x79, 0x29, 0xEE, 0x34}},  // camera 3
    {0x01B710D2, 0xFF9D, 0x49AD, {0xB2, 0x4C, 0x96, 0x8E, 0x54, 0xEB, 0xC7, 0xE8}},  // camera 4
    {0xF9E8D95B, 0xE2A0, 0x4B14, {0xB4, 0xC4, 0x70, 0x3A, 0x36, 0x2B, 0x85, 0x24}},  // camera 5
    {0x439EF348, 0x0798, 0x4D39, {0x82, 0xEA, 0x84, 0xB2, 0x9A, 0x21, 0xB7, 0x5D}},  // camera 6
    {0x09E375BF, 0x93C8, 0x458C, {0x95, 0xB3, 0xBC, 0x58, 0x65, 0x64, 0x07, 0x87}},  // camera 7
    {0x5B9ABD32, 0x9842, 0x4D73, {0xB6, 0x8A, 0xFC, 0x2E, 0x35, 0x5F, 0xEF, 0xF0}},  // camera 8
}};

// 38 characters each, upper-case hexadecimal digits in braces; index for index the GUIDs above.
inline constexpr std::array<const WCHAR*, kCameraCount> kCameraClsidTexts = {
    KEST_WIDE("{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}"),
    KEST_WIDE("{58F73160-5FB0-406E-8CA9-49A70DF7E3C8}"),
    KEST_WIDE("{A1BCC398-5944-41C5-8CBE-A2727929EE34}"),
    KEST_WIDE("{01B710D2-FF9D-49AD-B24C-968E54EBC7E8}"),
    KEST_WIDE("{F9E8D95B-E2A0-4B14-B4C4-703A362B8524}"),
    KEST_WIDE("{439EF348-0798-4D39-82EA-84B29A21B75D}"),
    KEST_WIDE("{09E375BF-93C8-458C-95B3-BC5865640787}"),
    KEST_WIDE("{5B9ABD32-9842-4D73-B68A-FC2E355FEFF0}"),
};

// {5977AE4F-1C65-48A0-B45F-8D50B8E2A014}
inline constexpr const CLSID& CameraSourceClsid = kCameraClsids[0];
inline constexpr const WCHAR* CameraSourceClsidText = kCameraClsidTexts[0];

}  // namespace velmora::kest::camera
