// The two fences of the sequence lock. (ThreadSanitizer does not model fences; the other
// side of the channel is another process, which it cannot watch anyway.)
#pragma once

#include <atomic>

namespace velmora::kest::camera {

// Keeps the reads before it ahead of the atomic reads after it.
inline void AcquireFence() {
    std::atomic_thread_fence(std::memory_order_acquire);
}

// Keeps the writes before it ahead of the writes after it.
inline void ReleaseFence() {
    std::atomic_thread_fence(std::memory_order_release);
}

}  // namespace velmora::kest::camera
