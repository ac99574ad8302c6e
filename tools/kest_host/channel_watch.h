// The host's own read-only look at the frame channel: it refuses a section that a producer
// of another layout holds (the camera would silently show its placeholder), and reads the
// latest sequence so that a picture change without a new frame can be recognised as the
// camera's placeholder.
#pragma once

#include <cstdint>

#include "channel/frame_channel.h"
#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"
#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

class ChannelWatch {
  public:
    // Watches the frame channel of that name.
    explicit ChannelWatch(const WCHAR* channelName)
        : channelName_(channelName), created_(channelName) {}

    // Opens the section read-only; creates it as the camera would when no producer has.
    // False only when the section belongs to another layout.
    bool Open(HostFailure& failure);
    // Whether the sequence below means anything.
    bool IsWatching() const { return view_ != nullptr; }
    // 0 while nothing is mapped or the header is not the camera's.
    std::uint64_t LatestSequence() const;

  private:
    bool MapReadOnly();

    const WCHAR* channelName_;
    FrameChannel created_;  // only when the host made the section
    MappingHandle mapping_;
    MappedView mappedView_;
    std::uint8_t* view_ = nullptr;
};

}  // namespace velmora::kest::camera::host
