/*
 * On the portable target, named objects carry a process-wide prefix held by the portable layer,
 * and these functions set it, pass it to helper processes and drop it for a moment to reach real
 * names. On Windows the prefix functions leave names alone and the removals do nothing.
 */
#include "tests/support/object_names.h"

#include "channel/frame_channel_layout.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include "platform/portable/object_namespace.h"
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera::testing {

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

void UsePrivateObjectNamespace() {
#ifndef _WIN32
    // Process 4321 gets the prefix "kest-chan-4321-".
    portable::testing::SetObjectNamespace("kest-chan-" + std::to_string(ProcessId()) + "-");
#endif
}

std::string ObjectNamespaceArgument() {
#ifdef _WIN32
    return "-";
#else
    return portable::testing::ObjectNamespace();
#endif
}

void UseObjectNamespaceArgument(const std::string& argument) {
#ifdef _WIN32
    (void)argument;
#else
    // "-" leaves the current prefix unchanged.
    if (argument != "-")
        portable::testing::SetObjectNamespace(argument);
#endif
}

WideString ProcessUniqueName(const char* base) {
    std::string text = std::string("Local\\") + base + "-" + std::to_string(ProcessId());
    // Each char becomes one WCHAR without decoding, so the base name must be ASCII.
    return WideString(text.begin(), text.end());
}

void RemoveSection(LPCWSTR name) {
#ifdef _WIN32
    (void)name;
#else
    // The mapping applies the prefix in force now, so the result depends on the namespace set
    // before the call.
    std::string posixName = portable::PosixObjectName(name);
    if (!posixName.empty())
        shm_unlink(posixName.c_str());
#endif
}

void RemoveRealChannel(const WCHAR* channelName) {
#ifndef _WIN32
    const std::string kept = portable::testing::ObjectNamespace();
    // With the prefix emptied, RemoveSection maps the name to the real object. The kept prefix
    // must be put back afterwards, or later objects of this process would land among the real
    // names.
    portable::testing::SetObjectNamespace("");
    RemoveSection(channelName);
    portable::testing::SetObjectNamespace(kept);
#else
    // Windows drops a section with its last handle: nothing of it outlives its users.
    static_cast<void>(channelName);
#endif
}

}  // namespace velmora::kest::camera::testing
