/*
 * Reads the camera's heartbeat through the producer: zero means no camera yet, and a value that
 * stays the same ages the watch by one per call.
 */
#include "tests/stress/camera_heartbeat.h"

#include <thread>

namespace velmora::kest::camera::testing {

bool WaitForFirstHeartbeat(const FrameProducer& producer, const StressControl& control) {
    for (long polls = 0; producer.ReadHeartbeat() == 0; ++polls) {
        // A heartbeat that has arrived wins over a stop request, since the loop condition reads it
        // first.
        if (polls == kHeartbeatPolls || control.StopRequested())
            return false;
        std::this_thread::yield();
    }
    return true;
}

HeartbeatWatch::HeartbeatWatch(const FrameProducer& producer)
    : producer_(producer), heartbeat_(producer.ReadHeartbeat()) {}

bool HeartbeatWatch::CameraStillThere() {
    const std::uint64_t now = producer_.ReadHeartbeat();
    // Any change restarts the count; the 200000th equal reading in a row returns false.
    framesSince_ = now == heartbeat_ ? framesSince_ + 1 : 0;
    heartbeat_ = now;
    return framesSince_ < kFramesWithoutHeartbeat;
}

void Pause(std::chrono::microseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
    }
}

}  // namespace velmora::kest::camera::testing
