// Writing a new channel header. The magic goes last, with release ordering, so that
// whoever sees it also sees the fields it vouches for.
#pragma once

#include <atomic>
#include <cstdint>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {

// Single aligned stores that cannot tear. A test passes its own store to watch the order.
struct AtomicFieldStore {
    template <class Field>
    void operator()(Field& field, Field value, std::memory_order order) const {
        std::atomic_ref<Field>(field).store(value, order);
    }
};

// Frame stamps, reserved bytes and pixels keep what they hold.
template <class Store = AtomicFieldStore>
void WriteFreshHeader(FrameChannelHeader& header, Store&& store = Store{}) {
    constexpr auto relaxed = std::memory_order_relaxed;
    store(header.version, kChannelVersion, relaxed);
    store(header.slotCount, kChannelSlotCount, relaxed);
    store(header.frameBytes, kFrameBytes, relaxed);
    store(header.latestSequence, std::uint64_t{0}, relaxed);
    store(header.heartbeat, std::uint64_t{0}, relaxed);
    for (FrameSlotRecord& slot : header.slots)
        store(slot.sequenceWord, std::uint64_t{0}, relaxed);
    store(header.magic, kChannelMagic, std::memory_order_release);
}

}  // namespace velmora::kest::camera
