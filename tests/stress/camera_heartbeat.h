// What the stress producers share: the camera's heartbeat waited for and watched, and a busy
// pause. Bounded by counts, not by time, so that a camera that never comes, or a test that
// died, cannot leave a producer running.
#pragma once

#include <chrono>
#include <cstdint>

#include "producer/frame_producer.h"
#include "tests/stress/stress_control.h"

namespace velmora::kest::camera::testing {

inline constexpr long kHeartbeatPolls = 200000000;

// Until the camera's first heartbeat; false if the test asks to stop first or it never comes.
bool WaitForFirstHeartbeat(const FrameProducer& producer, const StressControl& control);

// Read after each published frame: the camera is gone for good once this many frames in a row
// have seen the same heartbeat.
class HeartbeatWatch {
  public:
    explicit HeartbeatWatch(const FrameProducer& producer);
    bool CameraStillThere();

  private:
    static constexpr std::uint64_t kFramesWithoutHeartbeat = 200000;
    const FrameProducer& producer_;
    std::uint64_t heartbeat_;
    std::uint64_t framesSince_ = 0;
};

// Busy, since a sleep of the system's granularity would be longer than a copy of a frame.
void Pause(std::chrono::microseconds length);

}  // namespace velmora::kest::camera::testing
