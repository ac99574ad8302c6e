/*
 * Turns request numbers into points in time and sleeps until them.
 */
#include "tools/kest_host/request_pacer.h"

#include <thread>

namespace velmora::kest::camera::host {

// At 30 fps request 100 is due after 3,333,333,333 ns; 100 rounded periods would give
// 3,333,333,300. The 64-bit product keeps the multiplication from overflowing.
RequestPacer::Clock::time_point RequestPacer::Deadline(std::uint32_t request) const {
    // Without accumulating the rounding of Period().
    return start_ +
           std::chrono::nanoseconds(std::uint64_t{request} * 1'000'000'000 / framesPerSecond_);
}

void RequestPacer::WaitFor(std::uint32_t request) const {
    std::this_thread::sleep_until(Deadline(request));
}

}  // namespace velmora::kest::camera::host
