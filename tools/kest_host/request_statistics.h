// Request times and lateness of the paced drive.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::kest::camera::host {

class RequestStatistics {
  public:
    // Room for every request of the run, so that recording allocates nothing.
    explicit RequestStatistics(std::uint32_t requestCount);

    void Record(std::uint64_t requestNanoseconds, bool late);

    std::uint32_t Count() const { return static_cast<std::uint32_t>(times_.size()); }
    std::uint32_t LateCount() const { return lateCount_; }
    // Nearest-rank percentile (0 to 100) of the recorded times; 0 when there are none.
    std::uint64_t PercentileNanoseconds(double percent) const;
    std::uint64_t MaxNanoseconds() const;

  private:
    std::vector<std::uint64_t> times_;
    std::uint32_t lateCount_ = 0;
};

}  // namespace velmora::kest::camera::host
