/*
 * Collects one duration per request and works out percentiles and the maximum on demand.
 */
#include "tools/kest_host/request_statistics.h"

#include <algorithm>
#include <cmath>

namespace velmora::kest::camera::host {

RequestStatistics::RequestStatistics(std::uint32_t requestCount) {
    times_.reserve(requestCount);
}

void RequestStatistics::Record(std::uint64_t requestNanoseconds, bool late) {
    times_.push_back(requestNanoseconds);
    if (late)
        ++lateCount_;
}

std::uint64_t RequestStatistics::PercentileNanoseconds(double percent) const {
    if (times_.empty())
        return 0;
    // Sorting a copy keeps the recorded order and lets the method stay const, at the cost of a
    // sort per call.
    std::vector<std::uint64_t> sorted = times_;
    std::sort(sorted.begin(), sorted.end());
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(sorted.size()));
    // Ranks count from 1: the median of 5 times has rank ceil(2.5) = 3, so index 2. Percent 0
    // gives rank 0 and takes the smallest time.
    const std::size_t index =
        rank < 1 ? 0 : std::min(sorted.size() - 1, static_cast<std::size_t>(rank) - 1);
    return sorted[index];
}

std::uint64_t RequestStatistics::MaxNanoseconds() const {
    return times_.empty() ? 0 : *std::max_element(times_.begin(), times_.end());
}

}  // namespace velmora::kest::camera::host
