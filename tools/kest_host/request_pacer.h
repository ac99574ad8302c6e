// Request deadlines at the mode's rate on the monotonic clock. Every deadline is reckoned from the
// start, never from the previous request, so the pace does not drift.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::kest::camera::host {

class RequestPacer {
  public:
    using Clock = std::chrono::steady_clock;
    RequestPacer(Clock::time_point start, std::uint32_t framesPerSecond)
        : start_(start), framesPerSecond_(framesPerSecond) {}

    std::chrono::nanoseconds Period() const {
        return std::chrono::nanoseconds(1'000'000'000 / framesPerSecond_);
    }

    Clock::time_point Deadline(std::uint32_t request) const;
    // Sleeps until the deadline of `request` unless it has passed.
    void WaitFor(std::uint32_t request) const;
    // Late: started more than one period after its deadline.
    bool IsLate(Clock::time_point deadline, Clock::time_point started) const {
        return started - deadline > Period();
    }

  private:
    Clock::time_point start_;
    std::uint32_t framesPerSecond_;
};

}  // namespace velmora::kest::camera::host
