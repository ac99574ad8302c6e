// A producer process for the cross-process test: waits for the camera's first heartbeat,
// then publishes frames 1..count at full speed.
//   channel_producer_helper <object namespace or -> <frame count>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"
#include "tests/channel/frame_pattern.h"
#include "tests/channel/object_names.h"

namespace {

using namespace velmora::kest::camera;

// Bounded by a count, not by time, so a consumer that never comes cannot hang the test.
constexpr long kHeartbeatPolls = 200000000;

int Run(const std::string& objectNamespace, std::uint64_t frameCount) {
    testing::UseObjectNamespaceArgument(objectNamespace);
    FrameProducer producer;
    if (!producer.Open())
        return 2;
    long polls = 0;
    while (producer.ReadHeartbeat() == 0) {
        if (++polls == kHeartbeatPolls)
            return 3;
        std::this_thread::yield();
    }
    std::unique_ptr<std::uint8_t[]> picture(new std::uint8_t[kFrameBytes]);
    for (std::uint64_t frame = 1; frame <= frameCount; ++frame) {
        testing::PaintFrame({picture.get(), kFrameBytes}, frame);
        if (!producer.Publish(frame, {picture.get(), kFrameBytes}, testing::StampOfFrame(frame)))
            return 4;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 1;
    return Run(argv[1], std::strtoull(argv[2], nullptr, 10));
}
