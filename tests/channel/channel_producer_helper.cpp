// A producer process for the cross-process test: waits for the camera's first heartbeat,
// then publishes frames 1..count at full speed. The first half goes out under sequence 3f,
// so each lands in slot 0, the one the reader is copying: the hardest case for the read.
// The second half is numbered on by one, so the slots take turns as in ordinary use.
//   channel_producer_helper <object namespace or -> <frame count>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"
#include "tests/channel/frame_pattern.h"
#include "tests/support/object_names.h"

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
    // Painted once per parity; per frame only the row numbers change, so the producer
    // spends its time writing the slot rather than its own buffer.
    std::unique_ptr<std::uint8_t[]> pictures[2] = {
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kFrameBytes]),
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kFrameBytes])};
    testing::PaintFrame({pictures[0].get(), kFrameBytes}, 2);
    testing::PaintFrame({pictures[1].get(), kFrameBytes}, 1);
    for (std::uint64_t frame = 1; frame <= frameCount; ++frame) {
        std::span<std::uint8_t> picture(pictures[frame & 1].get(), kFrameBytes);
        testing::NumberRows(picture, frame);
        const std::uint64_t half = frameCount / 2;
        const std::uint64_t sequence = frame <= half ? 3 * frame : 3 * half + (frame - half);
        if (!producer.Publish(sequence, picture, testing::StampOfFrame(frame)))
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
