#include "platform/portable/mf_system_time.h"

#include "platform/portable/manual_clock.h"

extern "C" MFTIME MFGetSystemTime() {
    // The same clock as the performance counter, so a test's manual clock drives both.
    return static_cast<MFTIME>(velmora::kest::portable::ClockNanoseconds() / 100);
}
