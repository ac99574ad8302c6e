#include "platform/portable/testing.h"

#include <mutex>

#include "platform/portable/manual_clock.h"
#include "platform/portable/object_namespace.h"

namespace velmora::kest::portable::testing {

void UseManualClock(std::uint64_t startNanoseconds) {
    SetManualClock(true, startNanoseconds);
}
void AdvanceClock(std::uint64_t nanoseconds) {
    AdvanceManualClock(nanoseconds);
}
void SetClock(std::uint64_t nanoseconds) {
    SetManualClock(true, nanoseconds);
}
void UseSystemClock() {
    SetManualClock(false, 0);
}

void SetObjectNamespace(const std::string& prefix) {
    SetNamespacePrefix(prefix);
}
std::string ObjectNamespace() {
    return NamespacePrefix();
}

}  // namespace velmora::kest::portable::testing
