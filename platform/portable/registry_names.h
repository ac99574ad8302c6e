// Registry names as file names. Names come from callers, so each one is rebuilt from a
// small safe alphabet: upper-case ASCII letters, digits, '-', '_', '{', '}', and "%XXXX"
// (the UTF-16 code unit in hexadecimal) for everything else. Nothing a caller passes can
// become "/", "." or "..", and the form is one-to-one after case folding, so no name can
// leave the root or alias another one. Lower-case letters never occur in it: the store's
// own entries ("values", "default", temporary files) are spelt in lower case.
#pragma once

#include <string>
#include <vector>

#include "platform/portable/win32_types.h"

namespace velmora::kest::portable {

// The file-name forms of the names in a key path separated by '\'. Null or "" is the key
// itself (no names). An empty name inside the path is refused with ERROR_INVALID_PARAMETER,
// a name whose file-name form exceeds the file system's limit with ERROR_FILENAME_EXCED_RANGE.
DWORD KeyPathFileNames(LPCWSTR path, std::vector<std::string>& names);

// The file name holding a value; null or "" is the default value.
DWORD ValueFileName(LPCWSTR name, std::string& fileName);

}  // namespace velmora::kest::portable
