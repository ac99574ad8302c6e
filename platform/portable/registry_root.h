// Where the registry tree lives. Per user by default, since a Linux user has no
// machine-wide store to write: $XDG_CONFIG_HOME/kest-camera/registry, or
// ~/.config/kest-camera/registry without it. Each predefined key is one folder beneath.
#pragma once

#include <string>

namespace velmora::kest::portable {

// An empty directory restores the default.
void SetRegistryRoot(std::string directory);
// Empty when no home directory can be found.
std::string RegistryRoot();

}  // namespace velmora::kest::portable
