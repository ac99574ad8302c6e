/*
 * Maps the named frame channel for reading and serves its header words and slot bytes straight
 * from the mapping. Open must have returned true before the other methods are called, because they
 * use base_ unchecked. Nothing is copied, so a running producer can still change the bytes a span
 * shows.
 */
#include "tests/stress/channel_peek.h"

#include <atomic>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera::testing {
namespace {

std::uint64_t Load(const std::uint64_t& field) {
    // Read-only memory: the load writes nothing through the reference.
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(field))
        .load(std::memory_order_acquire);
}

}  // namespace

bool ChannelPeek::Open() {
    // Opens an existing section and never creates one.
    handle_ = MappingHandle(OpenFileMappingW(FILE_MAP_READ, FALSE, kFrameChannelName));
    if (!handle_)
        return false;
    view_ = MappedView(MapViewOfFile(handle_.Get(), FILE_MAP_READ, 0, 0, kChannelBytes));
    base_ = static_cast<const std::uint8_t*>(view_.Get());
    return base_ != nullptr;
}

std::uint64_t ChannelPeek::LatestSequence() const {
    return Load(reinterpret_cast<const FrameChannelHeader*>(base_)->latestSequence);
}

std::uint64_t ChannelPeek::SequenceWord(std::size_t slot) const {
    return Load(reinterpret_cast<const FrameChannelHeader*>(base_)->slots[slot].sequenceWord);
}

std::span<const std::uint8_t> ChannelPeek::Slot(std::size_t slot) const {
    // Slots lie back to back after the header: slot 2 starts two frames past it.
    return {base_ + kChannelHeaderBytes + slot * kFrameBytes, kFrameBytes};
}

}  // namespace velmora::kest::camera::testing
