// The clocks of a sample request: the platform's system time for the placeholder timer, and
// the heartbeat's clock; and the one place where a test makes a sample take time.
#pragma once

#include <atomic>
#include <cstdint>

#include "channel/heartbeat_clock.h"
#include "platform/api.h"

namespace velmora::kest::camera {

// MFGetSystemTime in nanoseconds: the placeholder timer's clock.
inline std::uint64_t RequestTimeNanoseconds() {
    return static_cast<std::uint64_t>(MFGetSystemTime()) * 100;
}

// Runs once inside every sample's making, after its picture is written and before the
// sample is handed over. Tests set it to move a manual clock on by what a sample costs, or
// to hold a request in progress; the product leaves it null.
using SampleWorkHook = void (*)();
inline std::atomic<SampleWorkHook> sampleWorkHook{nullptr};

inline void RunSampleWorkHook() {
    if (const SampleWorkHook hook = sampleWorkHook.load(std::memory_order_acquire))
        hook();
}

}  // namespace velmora::kest::camera
