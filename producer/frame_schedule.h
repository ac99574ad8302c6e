// Frame times of a steady rate given as a fraction of frames a second. Each counts from the
// start, never from the frame before, so late frames do not push the ones after them back
// and no rounding error builds up.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::kest::camera {

class FrameSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    FrameSchedule() = default;
    // Frame 0 is due at `start`; the rate is rateNumerator / rateDenominator, both non-zero.
    FrameSchedule(Clock::time_point start, std::uint32_t rateNumerator,
                  std::uint32_t rateDenominator)
        : start_(start), numerator_(rateNumerator), denominator_(rateDenominator) {}

    bool HasRate(std::uint32_t rateNumerator, std::uint32_t rateDenominator) const {
        return numerator_ == rateNumerator && denominator_ == rateDenominator;
    }

    // When frame `index` is due: start + index * denominator / numerator seconds, to the
    // nanosecond below.
    Clock::time_point Due(std::uint64_t index) const;

  private:
    Clock::time_point start_{};
    std::uint64_t numerator_ = 0;
    std::uint64_t denominator_ = 0;
};

// The pacing of kest_producer_sleep_until_next_frame: one frame further on each call.
class FramePacing {
  public:
    // When the caller should go on: the next frame time, or `now` itself when that has
    // passed. A call a whole period or more behind starts the schedule again at `now`, so
    // that a stall is not followed by a burst of frames.
    FrameSchedule::Clock::time_point Next(FrameSchedule::Clock::time_point now,
                                          std::uint32_t rateNumerator,
                                          std::uint32_t rateDenominator);

  private:
    FrameSchedule schedule_;
    std::uint64_t index_ = 0;
    bool started_ = false;
};

}  // namespace velmora::kest::camera
