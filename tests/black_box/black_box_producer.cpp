// The producer beside the black-box client: publishes numbered frames 1..count into the
// camera's real frame channel, then ends. Each frame stays the newest until the camera has
// written its heartbeat twice more, so at least one whole request can take it whatever the
// speed of either side.
//   black_box_producer <frame count>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "producer/frame_producer.h"
#include "tests/black_box/numbered_frames.h"

namespace {

using namespace velmora::kest::camera;

// Bounded by a count, so a client that stops requesting cannot keep the helper alive.
constexpr int kHeartbeatPolls = 60000;

enum ExitCode { kDone = 0, kUsage = 1, kNoChannel = 2, kNoHeartbeat = 3, kPublishFailed = 4 };

bool WaitForHeartbeats(const FrameProducer& producer, int changes) {
    std::uint64_t seen = producer.ReadHeartbeat();
    for (int poll = 0; poll < kHeartbeatPolls; ++poll) {
        const std::uint64_t now = producer.ReadHeartbeat();
        if (now != seen) {
            seen = now;
            if (--changes == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int Run(std::uint32_t frameCount) {
    FrameProducer producer;
    if (!producer.Open())
        return kNoChannel;
    if (!WaitForHeartbeats(producer, 1))
        return kNoHeartbeat;
    std::vector<std::uint8_t> picture(testing::kBgraBytes);
    for (std::uint32_t frame = 1; frame <= frameCount; ++frame) {
        testing::PaintNumberedFrame(picture, frame);
        if (!producer.Publish(frame, picture, frame))
            return kPublishFailed;
        if (!WaitForHeartbeats(producer, 2))
            return kNoHeartbeat;
    }
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return kUsage;
    return Run(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
}
