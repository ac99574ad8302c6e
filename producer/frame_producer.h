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
    // which must not be 0 and should differ from the number published before it.
    bool Publish(std::uint64_t sequence, std::span<const std::uint8_t> picture,
                 std::uint64_t frameStamp);
    // The same, with the picture written by `write(slot)` straight into the slot's
    // kFrameBytes; `write` is not called when the section is not usable.
    template <class Write>
    bool PublishWith(std::uint64_t sequence, std::uint64_t frameStamp, Write&& write);

    // The camera's last heartbeat (monotonic microseconds), or 0 while nothing is mapped.
    std::uint64_t ReadHeartbeat() const;

    std::span<std::uint8_t> MappedBytes() const;

  private:
    // The slot of `sequence`, marked as being written with the odd word `writing`; empty
    // when nothing may be written.
    std::span<std::uint8_t> BeginSlotWrite(std::uint64_t sequence, std::uint64_t& writing);
    void EndSlotWrite(std::uint64_t sequence, std::uint64_t writing, std::uint64_t frameStamp);

    const WCHAR* channelName_;
    // In this order, so that the view is unmapped before its handle is closed.
    MappingHandle mappingHandle_;
    MappedView viewBase_;
};

template <class Write>
bool FrameProducer::PublishWith(std::uint64_t sequence, std::uint64_t frameStamp, Write&& write) {
    std::uint64_t writing = 0;
    const std::span<std::uint8_t> slot = BeginSlotWrite(sequence, writing);
    if (slot.empty())
        return false;
    write(slot);
    EndSlotWrite(sequence, writing, frameStamp);
    return true;
}

}  // namespace velmora::kest::camera
