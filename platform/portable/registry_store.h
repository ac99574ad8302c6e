// The registry's directory tree: a key is a folder; its subkeys are folders named by
// registry_names.h; its values are files in its "values" folder, each the 4-byte type
// (little-endian) followed by exactly the bytes that were set.
#pragma once

#include <string>
#include <vector>

#include "platform/portable/win32_types.h"

namespace velmora::kest::portable {

// Creates the folders `names` beneath `base` as needed and gives the key's folder.
// `createBase`: base is a predefined key, made on first use with the root above it;
// otherwise a missing base is a deleted key. `created`: the last folder was new.
DWORD CreateKeyFolders(const std::string& base, bool createBase,
                       const std::vector<std::string>& names, std::string& folder, bool& created);
DWORD OpenKeyFolder(const std::string& base, const std::vector<std::string>& names,
                    std::string& folder);

// Replaces the value in one rename, so a reader never sees half of it.
DWORD WriteValueFile(const std::string& keyFolder, const std::string& fileName, DWORD type,
                     const BYTE* data, DWORD size);
DWORD ReadValueFile(const std::string& keyFolder, const std::string& fileName, DWORD& type,
                    std::vector<BYTE>& data);

// The key folder with everything beneath it; ERROR_FILE_NOT_FOUND when it does not exist.
DWORD DeleteKeyFolder(const std::string& keyFolder);
// Everything beneath the key folder, which stays.
DWORD DeleteKeyContents(const std::string& keyFolder);

}  // namespace velmora::kest::portable
