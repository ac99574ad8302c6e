// The camera's handle on the shared frame channel: opened once, mapped for the life of its
// stream. Every use validates the mapped bytes again through ChannelView.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/frame_channel_layout.h"
#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"

namespace velmora::kest::camera {

class FrameChannel {
  public:
    // The section of the given name; camera 1's channel unless told otherwise.
    explicit FrameChannel(const WCHAR* name = kFrameChannelName) : name_(name) {}
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;

    // Creates or opens and maps the section, giving it a header when it has none. True at
    // once, without a system call, while a view is mapped.
    bool Open();
    // The whole mapped section, or empty while nothing is mapped.
    std::span<std::uint8_t> MappedBytes() const;

    // Whether the mapped section still has the channel's size: another process of its user
    // may make it shorter on the portable target (a Windows section keeps its size).
    bool StillWhole() const;
    // Lets the section go, after it was found short or a read of it was spoiled; the next
    // Open maps it afresh, once its producer has made it whole again.
    void Close();

  private:
    const WCHAR* name_;
    // In this order, so that the view is unmapped before its handle is closed.
    MappingHandle mappingHandle_;
    MappedView viewBase_;
    std::size_t viewSize_ = 0;
};

}  // namespace velmora::kest::camera
