// The layer's one clock: the system's monotonic clock, or the test-controlled one.
#pragma once

#include <cstdint>

namespace velmora::kest::portable {

std::uint64_t ClockNanoseconds();
void SetManualClock(bool on, std::uint64_t nanoseconds);
void AdvanceManualClock(std::uint64_t nanoseconds);

}  // namespace velmora::kest::portable
