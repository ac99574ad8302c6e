// One request's use of the camera's channel: opened (one attempt), its reads guarded against
// a section made shorter meanwhile, and the section let go at the end when it proved short,
// so that a later request maps it afresh once its producer has made it whole again.
#pragma once

#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/section_read_guard.h"

namespace velmora::kest::camera {

class ChannelRead {
  public:
    explicit ChannelRead(FrameChannel& channel)
        : channel_(channel),
          opened_(channel.Open()),
          guard_(channel.MappedBytes()),
          view_(opened_ ? ChannelView::Validate(channel.MappedBytes()) : ChannelView()) {}
    ChannelRead(const ChannelRead&) = delete;
    ChannelRead& operator=(const ChannelRead&) = delete;
    ~ChannelRead() {
        if (opened_ && (shortSection_ || guard_.Spoiled()))
            channel_.Close();
    }

    // Invalid when the channel cannot be opened or its bytes are not an acceptable channel;
    // one whose header read was spoiled is invalid as well.
    const ChannelView& View() const { return view_; }
    // Asked before a frame is read: false when the section is shorter than the channel now.
    bool SectionWhole() {
        shortSection_ = shortSection_ || !channel_.StillWhole();
        return !shortSection_;
    }
    // True when a read touched a part of the section that it no longer has: whatever it read
    // is to be thrown away.
    bool Spoiled() const { return guard_.Spoiled(); }

  private:
    FrameChannel& channel_;
    bool opened_;
    SectionReadGuard guard_;
    ChannelView view_;
    bool shortSection_ = false;
};

}  // namespace velmora::kest::camera
