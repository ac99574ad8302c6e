// Placeholder timing: holding back after a frame, then pacing by the interval.
#include "channel/placeholder_timer.h"

namespace velmora::kest::camera {

namespace {

std::uint64_t OrDefault(std::uint64_t value, std::uint64_t fallback) {
    return value == 0 ? fallback : value;
}

}  // namespace

PlaceholderTimer::PlaceholderTimer(std::uint64_t requestedInterval, std::uint64_t requestedTimeout)
    : interval(OrDefault(requestedInterval, kDefaultInterval)),
      timeout(OrDefault(requestedTimeout, kDefaultTimeout)) {
    if (timeout < interval) {
        timeout = interval;
    }
}

void PlaceholderTimer::StreamStarted() {
    ++activeCount;
    hasFrame = false;
    hasPlaceholder = false;
}

void PlaceholderTimer::StreamStopped() {
    if (activeCount != 0) {
        --activeCount;
    }
}

void PlaceholderTimer::NoteFrame(std::uint64_t time) {
    lastFrameTime = time;
    hasFrame = true;
    lastPlaceholderTime = time;
    hasPlaceholder = true;
}

bool PlaceholderTimer::PlaceholderDue(std::uint64_t time) {
    if (activeCount == 0) {
        return false;
    }
    // Unsigned differences: a time before the recorded one counts as long elapsed.
    if (hasFrame && time - lastFrameTime < timeout) {
        return false;
    }
    // With no placeholder yet, the clock's zero stands in, so the first request is due.
    const std::uint64_t elapsed = hasPlaceholder ? time - lastPlaceholderTime : time;
    if (elapsed < interval) {
        return false;
    }
    lastPlaceholderTime = time;
    hasPlaceholder = true;
    return true;
}

}  // namespace velmora::kest::camera
