// 60 Hz request deadlines on the monotonic clock. Every deadline is reckoned from the start,
// never from the previous request, so the pace does not drift.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::kest::camera::host {

class RequestPacer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds kPeriod{1'000'000'000 / 60};

    explicit RequestPacer(Clock::time_point start) : start_(start) {}

    Clock::time_point Deadline(std::uint32_t request) const;
    // Sleeps until the deadline of `request` unless it has passed.
    void WaitFor(std::uint32_t request) const;
    // Late: started more than one period after its deadline.
    static bool IsLate(Clock::time_point deadline, Clock::time_point started) {
        return started - deadline > kPeriod;
    }

  private:
    Clock::time_point start_;
};

}  // namespace velmora::kest::camera::host
