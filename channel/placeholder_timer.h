// Decides when the placeholder picture replaces a stale picture.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

// Holds the placeholder back while the last frame is younger than the timeout, then lets it
// through at most once per interval. Times are nanoseconds on a clock that never goes back.
// No lock of its own: the owning stream calls it under its mutex.
class PlaceholderTimer {
  public:
    static constexpr std::uint64_t kDefaultInterval = 33333333;
    static constexpr std::uint64_t kDefaultTimeout = 250000000;

    // 0 selects the default; the timeout is raised to the interval when smaller.
    PlaceholderTimer(std::uint64_t requestedInterval, std::uint64_t requestedTimeout);

    void StreamStarted();
    void StreamStopped();
    void NoteFrame(std::uint64_t time);

    // True when the placeholder is due at `time`, which is then taken as the time of the
    // last placeholder.
    bool PlaceholderDue(std::uint64_t time);

    std::uint64_t Interval() const { return interval_; }
    std::uint64_t Timeout() const { return timeout_; }
    std::uint32_t ActiveCount() const { return activeCount_; }

  private:
    std::uint64_t interval_;
    std::uint64_t timeout_;
    std::uint32_t activeCount_ = 0;
    std::uint64_t lastFrameTime_ = 0;
    bool hasFrame_ = false;
    std::uint64_t lastPlaceholderTime_ = 0;
    bool hasPlaceholder_ = false;
};

}  // namespace velmora::kest::camera
