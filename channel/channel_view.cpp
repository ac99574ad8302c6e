/*
 * Decides whether mapped bytes hold a usable channel, and gives callers plain forms of the
 * header's templates. A view that fails the checks is empty, and the methods here then return zero
 * or false, or do nothing. Shared fields are read and written through atomic references, since
 * another process may change them meanwhile.
 */
#include "channel/channel_view.h"

namespace velmora::kest::camera {
namespace {

struct NothingAfterCopy {
    void operator()(int) const {}
};

std::uint32_t LoadField(std::uint32_t& field, std::memory_order order) {
    return std::atomic_ref<std::uint32_t>(field).load(order);
}

}  // namespace

ChannelView ChannelView::InitializeHeader(std::span<std::uint8_t> bytes) {
    return InitializeHeader(bytes, AtomicFieldStore{});
}

ChannelView ChannelView::Validate(std::span<std::uint8_t> bytes) {
    // The size is checked before the cast, so no header field is read from a shorter mapping.
    if (bytes.data() == nullptr || bytes.size() < kChannelBytes)
        return ChannelView();
    auto& header = *reinterpret_cast<FrameChannelHeader*>(bytes.data());
    // The acquire load comes first, so the relaxed loads cannot move ahead of it.
    if (LoadField(header.magic, std::memory_order_acquire) != kChannelMagic ||
        LoadField(header.version, std::memory_order_relaxed) != kChannelVersion ||
        LoadField(header.slotCount, std::memory_order_relaxed) != kChannelSlotCount ||
        LoadField(header.frameBytes, std::memory_order_relaxed) != kFrameBytes)
        return ChannelView();
    return ChannelView(bytes.data());
}

std::uint64_t ChannelView::LatestSequence() const {
    // Zero also means no frame yet to the read loop.
    if (!IsValid())
        return 0;
    return std::atomic_ref<std::uint64_t>(header_->latestSequence).load(std::memory_order_acquire);
}

void ChannelView::WriteHeartbeat(std::uint64_t value) const {
    if (IsValid())
        std::atomic_ref<std::uint64_t>(header_->heartbeat).store(value, std::memory_order_relaxed);
}

bool ChannelView::ReadLatestFrame(std::span<std::uint8_t> destination,
                                  std::size_t destinationStride, std::uint64_t& frameStamp) const {
    return ReadLatestFrame(destination, destinationStride, frameStamp, NothingAfterCopy{});
}

}  // namespace velmora::kest::camera
