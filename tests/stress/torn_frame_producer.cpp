// The producer of the torn-frame stress: once the camera's first heartbeat is there, it
// publishes checked frames 1, 2, 3, ... at full speed until the test asks it to stop.
//   steady:  frame N under sequence N, so the slots take turns as in ordinary use;
//   rewrite: frame N under sequence 3N, so every frame lands in slot 0, the one the camera
//            is reading, with a pause between frames shorter than one copy of a frame;
//            only after every 64th frame it holds still until the camera has begun two
//            requests, so that the first of them read undisturbed and some frames get
//            through between the reads it overtakes.
//   twin:    one of two writers of the same camera that take no writer lock, each numbering
//            its own frames 1, 2, 3, ...: frame g * 2^32 + N under sequence N, so that both
//            meet in every slot. A frame whose slot the other is inside is skipped. After
//            every 8th frame it holds still until the camera has begun two requests, so that
//            reads get through when the other writer holds too.
//   torn_frame_producer <object namespace or -> <control section name> <steady|rewrite>
//   torn_frame_producer <object namespace or -> <control section name> twin <generation>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "producer/frame_producer.h"
#include "tests/stress/camera_heartbeat.h"
#include "tests/stress/checked_frames.h"
#include "tests/stress/stress_control.h"
#include "tests/support/object_names.h"

namespace {

using namespace velmora::kest::camera;

using testing::kHeartbeatPolls;
using testing::Pause;

// Each request writes the heartbeat before it reads: a second change means that the request
// of the first one has finished, however long a read takes under the sanitizers.
bool HoldUntilTwoRequestsBegan(const FrameProducer& producer,
                               const testing::StressControl& control) {
    std::uint64_t seen = producer.ReadHeartbeat();
    int changes = 0;
    for (long polls = 0; changes < 2; ++polls) {
        if (polls == kHeartbeatPolls || control.StopRequested())
            return false;
        const std::uint64_t now = producer.ReadHeartbeat();
        if (now != seen) {
            seen = now;
            ++changes;
        }
        std::this_thread::yield();
    }
    return true;
}

int RunTwin(FrameProducer& producer, const testing::StressControl& control,
            std::uint64_t generation) {
    testing::CheckedFramePainter painter;
    testing::HeartbeatWatch heartbeat(producer);
    std::uint64_t sequence = 1;
    for (std::uint64_t index = 1; !control.StopRequested(); ++index) {
        const std::uint64_t frame = (generation << 32) + index;
        // Refused only while the other writer is inside the slot, or for a section gone bad,
        // which the heartbeat watch then ends.
        if (producer.Publish(sequence, painter.Paint(frame), frame))
            ++sequence;
        if (index % 8 == 0 && !HoldUntilTwoRequestsBegan(producer, control))
            return control.StopRequested() ? 0 : 7;
        if (!heartbeat.CameraStillThere())
            return 6;
    }
    return 0;
}

int Run(const std::string& objectNamespace, const std::string& controlName, bool rewrite,
        std::uint64_t twinGeneration) {
    testing::UseObjectNamespaceArgument(objectNamespace);
    testing::StressControl control;
    if (!control.Open(controlName))
        return 2;
    FrameProducer producer;
    if (!producer.Open())
        return 3;
    if (!testing::WaitForFirstHeartbeat(producer, control))
        return 4;
    if (twinGeneration != 0)
        return RunTwin(producer, control, twinGeneration);
    testing::CheckedFramePainter painter;
    testing::HeartbeatWatch heartbeat(producer);
    for (std::uint64_t frame = 1; !control.StopRequested(); ++frame) {
        const std::uint64_t sequence = rewrite ? 3 * frame : frame;
        if (!producer.Publish(sequence, painter.Paint(frame), frame))
            return 5;
        control.NotePublished(frame);
        if (rewrite && frame % 64 == 0) {
            if (!HoldUntilTwoRequestsBegan(producer, control))
                return control.StopRequested() ? 0 : 7;
        } else if (rewrite) {
            Pause(std::chrono::microseconds(100));
        }
        if (!heartbeat.CameraStillThere())
            return 6;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 1;
    const std::string mode = argv[3];
    if (mode == "twin" && argc == 5) {
        const std::uint64_t generation = std::stoull(argv[4]);
        return generation == 0 ? 1 : Run(argv[1], argv[2], false, generation);
    }
    if ((mode != "steady" && mode != "rewrite") || argc != 4)
        return 1;
    return Run(argv[1], argv[2], mode == "rewrite", 0);
}
