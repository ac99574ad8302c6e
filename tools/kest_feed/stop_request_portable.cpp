/*
 * Records SIGINT and SIGTERM in a lock-free flag that the feed loops poll.
 */
#include <signal.h>

#include <atomic>

#include "tools/kest_feed/stop_request.h"

namespace velmora::kest::camera {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int) {
    stopRequested.store(true, std::memory_order_relaxed);
}

}  // namespace

void InstallStopHandlers() {
    // The braces zero the flags, so SA_RESTART is off and a signal can interrupt a read blocked on
    // a pipe.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested.load(std::memory_order_relaxed);
}

}  // namespace velmora::kest::camera
