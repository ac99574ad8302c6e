/*
 * Turns the system clock's current instant into milliseconds since local midnight, taking hours,
 * minutes and seconds from the C library's local time and the fraction from the clock itself.
 */
#include "tools/kest_feed/time_of_day.h"

#include <chrono>
#include <ctime>

namespace velmora::kest::camera {

std::uint32_t LocalMillisecondsOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    // A failed conversion yields 0, the same value as midnight.
    if (localtime_s(&local, &seconds) != 0)
        return 0;
#else
    if (localtime_r(&seconds, &local) == nullptr)
        return 0;
#endif
    const auto milliseconds =
        duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return static_cast<std::uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) *
                                          1000 +
                                      (milliseconds < 0 ? milliseconds + 1000 : milliseconds));
}

}  // namespace velmora::kest::camera
