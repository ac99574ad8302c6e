// Placeholder timing: holding back after a frame, then pacing by the interval.
#include "channel/placeholder_timer.h"

namespace velmora::kest::camera {

namespace {

std::uint64_t OrDefault(std::uint64_t value, std::uint64_t fallback) {
    return value == 0 ? fallback : value;
}

}  // namespace

PlaceholderTimer::PlaceholderTimer(std::uint64_t requestedInterval, std::uint64_t requestedTimeout)
    : interval_(OrDefault(requestedInterval, kDefaultInterval)),
      timeout_(OrDefault(requestedTimeout, kDefaultTimeout)) {
    if (timeout_ < interval_) {
        timeout_ = interval_;
    }
}

void PlaceholderTimer::StreamStarted() {
    ++activeCount_;
    hasFrame_ = false;
    hasPlaceholder_ = false;
}

void PlaceholderTimer::StreamStopped() {
    if (activeCount_ != 0) {
        --activeCount_;
    }
}

void PlaceholderTimer::NoteFrame(std::uint64_t time) {
    lastFrameTime_ = time;
    hasFrame_ = true;
    lastPlaceholderTime_ = time;
    hasPlaceholder_ = true;
}

bool PlaceholderTimer::PlaceholderDue(std::uint64_t time) {
    if (activeCount_ == 0) {
        return false;
    }
    // Unsigned differences: a time before the recorded one counts as long elapsed.
    if (hasFrame_ && time - lastFrameTime_ < timeout_) {
        return false;
    }
    // With no placeholder yet, the clock's zero stands in, so the first request is due.
    const std::uint64_t elapsed = hasPlaceholder_ ? time - lastPlaceholderTime_ : time;
    if (elapsed < interval_) {
        return false;
    }
    lastPlaceholderTime_ = time;
    hasPlaceholder_ = true;
    return true;
}

}  // namespace velmora::kest::camera
