// Deadlines for a steady frame rate. Each is counted from the start, never from the previous
// frame, so late frames do not push the ones after them back.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::kest::camera {

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    FramePacer(Clock::time_point start, std::uint32_t fps) : start_(start), fps_(fps) {}

    // When frame `index` (0 for the first) is due.
    Clock::time_point Deadline(std::uint64_t index) const {
        const std::uint64_t seconds = index / fps_;
        const std::uint64_t rest = index % fps_;
        return start_ + std::chrono::seconds(seconds) +
               std::chrono::nanoseconds(rest * 1000000000u / fps_);
    }

  private:
    Clock::time_point start_;
    std::uint64_t fps_;
};

}  // namespace velmora::kest::camera
