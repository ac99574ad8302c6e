// The producer of the kill test, which the test kills at a point of its choosing. Once the
// camera's first heartbeat is there:
//   run:   it publishes checked frames at full speed through the channel's writer, as an
//          application does, until it is killed;
//   stall: it publishes <frames> of them, then begins the next one as the writer does (the
//          slot's sequence word made odd), copies half its rows, says so through the control
//          section, copies the rest slowly and never ends the write: killed anywhere in it,
//          it leaves an odd sequence word and a slot holding parts of two frames.
// Like the SDK, it holds the camera's writer lock while it runs (exit code 7 when the dead one
// before it still held it: the system must free the lock with the process) and takes over a
// slot that the dead one left odd.
// Frame i of generation g is checked frame g * 2^32 + i, so no two producers' frames look
// alike. Sequence numbers go on from the channel's latest ("continue"), as the SDK does, or
// start again at 1 ("restart"), as a naive producer would.
//   killed_producer <object namespace or -> <control section name> <generation>
//                   <continue|restart> <run|stall> <frames before the stall>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"
#include "channel/memory_fences.h"
#include "producer/frame_producer.h"
#include "producer/writer_lock.h"
#include "tests/stress/camera_heartbeat.h"
#include "tests/stress/checked_frames.h"
#include "tests/stress/stress_control.h"
#include "tests/support/object_names.h"

namespace {

using namespace velmora::kest::camera;

using testing::Pause;

struct Options {
    std::string objectNamespace;
    std::string controlName;
    std::uint64_t generation = 0;
    bool restartNumbering = false;
    bool stall = false;
    std::uint64_t framesBeforeStall = 0;
};

std::uint64_t After(std::uint64_t sequence) {
    return sequence + 1 == 0 ? 1 : sequence + 1;
}

// Never returns while the test wants the write to hang: the test kills it in here.
int StallInsideSlotWrite(const FrameProducer& producer, testing::StressControl& control,
                         std::uint64_t sequence, std::uint64_t frame,
                         std::span<const std::uint8_t> picture) {
    std::uint8_t* base = producer.MappedBytes().data();
    auto& header = *reinterpret_cast<FrameChannelHeader*>(base);
    const std::size_t slot = static_cast<std::size_t>(sequence % kChannelSlotCount);
    std::atomic_ref<std::uint64_t> sequenceWord(header.slots[slot].sequenceWord);
    const std::uint64_t current = sequenceWord.load(std::memory_order_relaxed);
    sequenceWord.store((current & 1) != 0 ? current + 2 : current + 1, std::memory_order_relaxed);
    ReleaseFence();
    std::uint8_t* pixels = base + kChannelHeaderBytes + slot * kFrameBytes;
    for (std::size_t row = 0; row < kFrameHeight; ++row) {
        if (row == kFrameHeight / 2)
            control.NoteInsideSlotWrite(frame);
        std::memcpy(pixels + row * kFrameStride, picture.data() + row * kFrameStride, kFrameStride);
        if (row >= kFrameHeight / 2)
            Pause(std::chrono::microseconds(10));
    }
    for (long polls = 0; polls < testing::kHeartbeatPolls && !control.StopRequested(); ++polls)
        std::this_thread::yield();
    return 0;
}

int Run(const Options& options) {
    testing::UseObjectNamespaceArgument(options.objectNamespace);
    testing::StressControl control;
    if (!control.Open(options.controlName))
        return 2;
    FrameProducer producer;
    if (!producer.Open())
        return 3;
    WriterLock lock;
    if (lock.Take(kFrameChannelName, producer.SectionHandle()) != WriterLockResult::Taken)
        return 7;
    producer.AdoptAbandonedSlots();
    if (!testing::WaitForFirstHeartbeat(producer, control))
        return 4;
    std::uint64_t sequence =
        options.restartNumbering
            ? 1
            : After(ChannelView::Validate(producer.MappedBytes()).LatestSequence());
    testing::CheckedFramePainter painter;
    testing::HeartbeatWatch heartbeat(producer);
    for (std::uint64_t index = 1; !control.StopRequested(); ++index, sequence = After(sequence)) {
        const std::uint64_t frame = (options.generation << 32) + index;
        if (options.stall && index > options.framesBeforeStall)
            return StallInsideSlotWrite(producer, control, sequence, frame, painter.Paint(frame));
        if (!producer.Publish(sequence, painter.Paint(frame), frame))
            return 5;
        control.NotePublished(frame);
        if (!heartbeat.CameraStillThere())
            return 6;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7)
        return 1;
    Options options;
    options.objectNamespace = argv[1];
    options.controlName = argv[2];
    options.generation = std::stoull(argv[3]);
    const std::string numbering = argv[4];
    const std::string mode = argv[5];
    options.framesBeforeStall = std::stoull(argv[6]);
    if ((numbering != "continue" && numbering != "restart") || (mode != "run" && mode != "stall") ||
        options.generation == 0)
        return 1;
    options.restartNumbering = numbering == "restart";
    options.stall = mode == "stall";
    return Run(options);
}
