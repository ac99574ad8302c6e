// Maps Win32 kernel-object names to POSIX names.
#pragma once

#include <string>

#include "platform/portable/win32_types.h"

namespace velmora::kest::portable {

// "Global\Name" or "Local\Name" -> "/<prefix>Name"; empty when the name cannot be
// mapped (empty, too long, or with a character POSIX names cannot carry).
std::string PosixObjectName(LPCWSTR win32Name);

void SetNamespacePrefix(const std::string& prefix);
std::string NamespacePrefix();

}  // namespace velmora::kest::portable
