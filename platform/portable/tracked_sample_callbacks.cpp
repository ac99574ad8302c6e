/*
 * Keeps one atomic flag that a test sets and the layer may read from another thread. Relaxed order
 * is enough, as no other data is published through it.
 */
#include "platform/portable/tracked_sample_callbacks.h"

#include <atomic>

#include "platform/portable/testing.h"

namespace velmora::kest::portable {
namespace {

std::atomic<bool> suppressed{false};

}  // namespace

bool TrackedSampleCallbacksSuppressed() {
    return suppressed.load(std::memory_order_relaxed);
}

void testing::SuppressTrackedSampleCallbacks(bool suppress) {
    suppressed.store(suppress, std::memory_order_relaxed);
}

}  // namespace velmora::kest::portable
