// Where the placeholder files live: the key and value that name their folder on the
// portable target, and the folder's name under the machine's program data on Windows.
#pragma once

#include "platform/api.h"

namespace velmora::kest::camera {

inline constexpr const WCHAR* kPlaceholderFolderKey = KEST_WIDE("SOFTWARE\\Kest Camera");
inline constexpr const WCHAR* kPlaceholderFolderValue = KEST_WIDE("PlaceholderFolder");
inline constexpr const WCHAR* kPlaceholderFolderName = KEST_WIDE("Kest Camera");

}  // namespace velmora::kest::camera
