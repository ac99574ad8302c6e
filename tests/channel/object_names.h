// Named sections for tests: a private namespace per test process on the portable target,
// and cleanup of the POSIX objects that outlive their handles there.
#pragma once

#include <string>

#include "platform/api.h"

namespace velmora::kest::camera::testing {

using WideString = std::basic_string<WCHAR>;

// Portable: named objects of this process get a prefix of their own. Windows: nothing; the
// real names are used, and tests on them hold the frame_channel resource lock.
void UsePrivateObjectNamespace();
// What a helper process needs to meet this process's objects ("-" for none).
std::string ObjectNamespaceArgument();
void UseObjectNamespaceArgument(const std::string& argument);

// "Local\<base>-<process id>".
WideString ProcessUniqueName(const char* base);

// Portable sections persist until unlinked; Windows drops them with their last handle.
void RemoveSection(LPCWSTR name);

}  // namespace velmora::kest::camera::testing
