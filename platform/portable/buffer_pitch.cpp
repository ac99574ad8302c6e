/*
 * Keeps one process-wide byte count, zero at the start. Relaxed order is enough because the number
 * publishes no other data.
 */
#include "platform/portable/buffer_pitch.h"

#include <atomic>

#include "platform/portable/testing.h"

namespace velmora::kest::portable {
namespace {

std::atomic<std::uint32_t> extraPitch{0};

}  // namespace

std::uint32_t ExtraPitchOf2DBuffers() {
    return extraPitch.load(std::memory_order_relaxed);
}

void testing::SetExtraPitchOf2DBuffers(std::uint32_t bytes) {
    extraPitch.store(bytes, std::memory_order_relaxed);
}

}  // namespace velmora::kest::portable
