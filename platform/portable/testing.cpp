/*
 * Forwards each test call to the module that owns the setting, so no state is kept here. The clock
 * calls change the clock first and wake the scheduled work second; in the other order, items could
 * be checked against the old time and stay asleep.
 */
#include "platform/portable/testing.h"

#include <mutex>

#include "platform/portable/manual_clock.h"
#include "platform/portable/mf_scheduled_work.h"
#include "platform/portable/module_path_override.h"
#include "platform/portable/object_namespace.h"
#include "platform/portable/registry_root.h"

namespace velmora::kest::portable::testing {

// Each change may make scheduled work items due.
void UseManualClock(std::uint64_t startNanoseconds) {
    SetManualClock(true, startNanoseconds);
    WakeScheduledWork();
}
void AdvanceClock(std::uint64_t nanoseconds) {
    AdvanceManualClock(nanoseconds);
    WakeScheduledWork();
}
void SetClock(std::uint64_t nanoseconds) {
    SetManualClock(true, nanoseconds);
    WakeScheduledWork();
}
void UseSystemClock() {
    SetManualClock(false, 0);
    WakeScheduledWork();
}

void SetObjectNamespace(const std::string& prefix) {
    SetNamespacePrefix(prefix);
}
std::string ObjectNamespace() {
    return NamespacePrefix();
}

void SetRegistryRoot(const std::string& directory) {
    // The full qualification matters: inside this namespace the bare name finds this very
    // function, which would then call itself without end.
    velmora::kest::portable::SetRegistryRoot(directory);
}
std::string RegistryRoot() {
    return velmora::kest::portable::RegistryRoot();
}

void SetModulePath(const std::u16string& path) {
    SetModulePathOverride(path);
}
void ClearModulePath() {
    // nullopt ends the override, whereas SetModulePath can pass on an empty path as an override.
    SetModulePathOverride(std::nullopt);
}

}  // namespace velmora::kest::portable::testing
