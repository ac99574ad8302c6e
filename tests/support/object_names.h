// Named objects for tests: a private namespace per test process on the portable target,
// names unique to a process, and cleanup of the POSIX objects that outlive their handles.
#pragma once

#include <string>

#include "channel/frame_channel_layout.h"
#include "platform/api.h"

namespace velmora::kest::camera::testing {

using WideString = std::basic_string<WCHAR>;

// Portable: named objects of this process get a prefix of their own. Windows: nothing; the
// real names are used, and tests on them hold the frame_channel resource lock.
void UsePrivateObjectNamespace();
// What a helper process needs to meet this process's objects ("-" for none).
std::string ObjectNamespaceArgument();
void UseObjectNamespaceArgument(const std::string& argument);

unsigned long ProcessId();

// "Local\<base>-<process id>".
WideString ProcessUniqueName(const char* base);

// Portable sections persist until unlinked; Windows drops them with their last handle.
void RemoveSection(LPCWSTR name);
// The channel under its real name, which a camera library loaded by path, and every
// process outside this one's namespace, uses: nothing of an earlier run may be left in it.
void RemoveRealChannel(const WCHAR* channelName = kFrameChannelName);

}  // namespace velmora::kest::camera::testing
