// The time PipeWire's loop spends in its callbacks: each wake-up's span from the end of its
// wait to the start of the next, collected by the loop's own control hooks, and summed per
// frame.
#pragma once

#include <pipewire/pipewire.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::kest::bench {

class LoopTime {
  public:
    // Room for every wake-up of a long run, so that the hooks never allocate.
    LoopTime() { spans_.reserve(1 << 20); }
    void Watch(pw_loop* loop);

    // The wake-ups grouped into frames: a frame's wake-ups begin within half a period of its
    // first. One line each for the frames and the wake-ups: count, p50, p99, max in ms.
    std::string Report(std::chrono::nanoseconds period) const;

  private:
    struct Span {
        std::int64_t start;  // ns on the steady clock
        std::int64_t length;
    };
    static void After(void* data);
    static void Before(void* data);

    spa_hook hook_{};
    std::int64_t woke_ = -1;
    std::vector<Span> spans_;
};

}  // namespace velmora::kest::bench
