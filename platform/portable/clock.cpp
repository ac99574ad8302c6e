/*
 * Serves the performance counter from one nanosecond clock: CLOCK_MONOTONIC, or a stored value
 * while the manual clock is on.
 */
#include "platform/portable/clock.h"

#include <time.h>

#include <atomic>
#include <cstdint>

#include "platform/portable/fault_injection.h"
#include "platform/portable/manual_clock.h"

namespace velmora::kest::portable {
namespace {

std::atomic<bool> manual{false};
std::atomic<std::uint64_t> manualNanoseconds{0};

std::uint64_t SteadyNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t ClockNanoseconds() {
    return manual.load(std::memory_order_acquire)
               ? manualNanoseconds.load(std::memory_order_acquire)
               : SteadyNanoseconds();
}

void SetManualClock(bool on, std::uint64_t nanoseconds) {
    // The value goes in before the flag, so a reader that sees the manual clock switched on also
    // sees its new time.
    manualNanoseconds.store(nanoseconds, std::memory_order_release);
    manual.store(on, std::memory_order_release);
}

void AdvanceManualClock(std::uint64_t nanoseconds) {
    manualNanoseconds.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

}  // namespace velmora::kest::portable

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    // One tick is one nanosecond, so the counter is the clock itself.
    lpPerformanceCount->QuadPart =
        static_cast<LONGLONG>(velmora::kest::portable::ClockNanoseconds());
    return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    // Must match the one-nanosecond tick above: a difference of 5000000 ticks is then 5 ms.
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}
