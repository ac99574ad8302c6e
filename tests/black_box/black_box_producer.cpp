// The producer beside the black-box client: publishes numbered frames 1..count into the
// camera's real frame channel, then ends. Each frame stays the newest until the camera has
// written its heartbeat twice more, so at least one whole request can take it whatever the
// speed of either side.
// Frame numbers start after `first` (0 by default), so that producers of different cameras
// publish frames of their own; `camera` (1 by default) names the channel.
//   black_box_producer <frame count> [<camera> <first>]
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "channel/camera_channel_name.h"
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

int Run(std::uint32_t frameCount, std::uint32_t camera, std::uint32_t first) {
    if (!IsCameraNumber(camera))
        return kUsage;
    FrameProducer producer(CameraChannelName(camera));
    if (!producer.Open())
        return kNoChannel;
    if (!WaitForHeartbeats(producer, 1))
        return kNoHeartbeat;
    std::vector<std::uint8_t> picture(testing::kBgraBytes);
    for (std::uint32_t frame = first + 1; frame <= first + frameCount; ++frame) {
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
    if (argc != 2 && argc != 4)
        return kUsage;
    const auto number = [&](int at) {
        return static_cast<std::uint32_t>(std::strtoul(argv[at], nullptr, 10));
    };
    return argc == 2 ? Run(number(1), 1, 0) : Run(number(1), number(2), number(3));
}
