/*
 * Works out frame times in integer arithmetic and paces a caller along them. FramePacing keeps a
 * schedule and a frame index between calls and asks the schedule when the next frame is due. Both
 * start afresh when the rate changes or the caller is a full period behind.
 */
#include "producer/frame_schedule.h"

namespace velmora::kest::camera {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

FrameSchedule::Clock::time_point FrameSchedule::Due(std::uint64_t index) const {
    if (numerator_ == 0)
        return start_;
    // index * denominator / numerator seconds, split so that no product passes 64 bits.
    const std::uint64_t whole = index / numerator_;
    // At 30000 / 1001, index 30001 gives whole 1 and rest 1001, hence 1001 seconds and 33366666
    // nanoseconds.
    const std::uint64_t rest = (index % numerator_) * denominator_;
    const std::uint64_t seconds = whole * denominator_ + rest / numerator_;
    const std::uint64_t nanoseconds = (rest % numerator_) * kNanosecondsPerSecond / numerator_;
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds));
}

FrameSchedule::Clock::time_point FramePacing::Next(FrameSchedule::Clock::time_point now,
                                                   std::uint32_t rateNumerator,
                                                   std::uint32_t rateDenominator) {
    if (!started_ || !schedule_.HasRate(rateNumerator, rateDenominator)) {
        schedule_ = FrameSchedule(now, rateNumerator, rateDenominator);
        index_ = 0;
        started_ = true;
    }
    ++index_;
    const auto due = schedule_.Due(index_);
    if (now < due)
        return due;
    if (now >= schedule_.Due(index_ + 1)) {
        schedule_ = FrameSchedule(now, rateNumerator, rateDenominator);
        index_ = 0;
    }
    // Less than a period late: the index stands, so the next call returns to the same grid of
    // times.
    return now;
}

}  // namespace velmora::kest::camera
