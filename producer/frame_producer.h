// The writer side of the frame channel, for producer applications and tests: it opens or
// creates the same section as the camera and publishes pictures by the slots' sequence words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/frame_channel_layout.h"
#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"

namespace velmora::kest::camera {

enum class ChannelOpenResult {
    Opened,
    // Neither opening nor creating worked for lack of rights or of the section: in real use
    // the camera, inside the Frame Server's service, has not created it yet.
    NotYetAvailable,
    // A header with the magic but another version, slot count or frame size, or a section
    // too small for the layout. Nothing was written to it.
    ForeignLayout,
    Failed,
};

class FrameProducer {
  public:
    // The section of the given name; camera 1's channel unless told otherwise.
    explicit FrameProducer(const WCHAR* channelName = kFrameChannelName)
        : channelName_(channelName) {}
    FrameProducer(const FrameProducer&) = delete;
    FrameProducer& operator=(const FrameProducer&) = delete;

    // Opens the section, or creates it when that fails, and maps it, writing a header when it
    // has no magic. A foreign section is let go again; a mapped one is only validated anew.
    ChannelOpenResult OpenChannel();
    // True when the section is mapped and its header is acceptable to the camera.
    bool Open() { return OpenChannel() == ChannelOpenResult::Opened; }

    // Publishes one 1920x1080 BGRA picture (rows of 7680 bytes, no gap) under `sequence`,
    // which must not be 0 and should differ from the number published before it. False, with
    // nothing published, when the section is not usable or another writer is inside the
    // slot: a slot is taken only by turning its even sequence word odd in one exchange, so two
    // writers never write one slot at once.
    bool Publish(std::uint64_t sequence, std::span<const std::uint8_t> picture,
                 std::uint64_t frameStamp);
    // The same, with the picture written by `write(slot)` straight into the slot's
    // kFrameBytes; `write` is not called when the section is not usable.
    template <class Write>
    bool PublishWith(std::uint64_t sequence, std::uint64_t frameStamp, Write&& write);

    // For the one writer that holds the camera's writer lock: a slot whose sequence word is
    // odd now was left so by a writer that died inside its write, and may be taken over by
    // this writer's next write into it (which leaves it odd until its own picture is whole).
    // A writer that ignores the lock and is only stalled there is taken for dead too: its end
    // then publishes nothing, but pixels it still stores could land in the new picture.
    void AdoptAbandonedSlots();

    // The handle on the section, while it is mapped; null otherwise.
    HANDLE SectionHandle() const { return viewBase_ ? mappingHandle_.Get() : nullptr; }

    // The camera's last heartbeat (monotonic microseconds), or 0 while nothing is mapped.
    std::uint64_t ReadHeartbeat() const;

    std::span<std::uint8_t> MappedBytes() const;

  private:
    // The slot of `sequence`, marked as being written with the odd word `writing` and given
    // the stamp; empty when nothing may be written.
    std::span<std::uint8_t> BeginSlotWrite(std::uint64_t sequence, std::uint64_t frameStamp,
                                           std::uint64_t& writing);
    // False when the slot was taken over meanwhile: then the picture is not published.
    bool EndSlotWrite(std::uint64_t sequence, std::uint64_t writing);

    const WCHAR* channelName_;
    // Per slot, the odd sequence word a dead writer left, or 0 for none.
    std::uint64_t abandonedWords_[kChannelSlotCount] = {};
    // In this order, so that the view is unmapped before its handle is closed.
    MappingHandle mappingHandle_;
    MappedView viewBase_;
};

template <class Write>
bool FrameProducer::PublishWith(std::uint64_t sequence, std::uint64_t frameStamp, Write&& write) {
    std::uint64_t writing = 0;
    const std::span<std::uint8_t> slot = BeginSlotWrite(sequence, frameStamp, writing);
    if (slot.empty())
        return false;
    write(slot);
    return EndSlotWrite(sequence, writing);
}

}  // namespace velmora::kest::camera
