#include "producer/frame_producer.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"
#include "channel/fresh_header.h"
#include "channel/local_memory.h"
#include "channel/memory_fences.h"

namespace velmora::kest::camera {

FrameProducer::~FrameProducer() {
    viewBase.Reset();
    mappingHandle.Reset();
}

bool FrameProducer::Open() {
    if (!viewBase) {
        // Adopted only on success: a failed conversion may leave anything in the out argument.
        PSECURITY_DESCRIPTOR converted = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                kFrameChannelAccessRule, SDDL_REVISION_1, &converted, nullptr))
            return false;
        LocalMemory descriptor(converted);
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
        attributes.lpSecurityDescriptor = descriptor.Get();
        attributes.bInheritHandle = FALSE;
        MappingHandle handle(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE,
                                                0, static_cast<DWORD>(kChannelBytes),
                                                kFrameChannelName));
        if (!handle)
            return false;
        MappedView view(
            MapViewOfFile(handle.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kChannelBytes));
        if (!view)
            return false;
        mappingHandle = std::move(handle);
        viewBase = std::move(view);

        // A section just created is all zero, so a missing magic covers both cases.
        auto& header = *static_cast<FrameChannelHeader*>(viewBase.Get());
        if (std::atomic_ref<std::uint32_t>(header.magic).load(std::memory_order_acquire) !=
            kChannelMagic)
            WriteFreshHeader(header);
    }
    return ChannelView::Validate(MappedBytes()).IsValid();
}

bool FrameProducer::Publish(std::uint64_t sequence, std::span<const std::uint8_t> picture,
                            std::uint64_t frameStamp) {
    if (sequence == 0 || picture.data() == nullptr || picture.size() != kFrameBytes ||
        !ChannelView::Validate(MappedBytes()).IsValid())
        return false;
    std::uint8_t* base = static_cast<std::uint8_t*>(viewBase.Get());
    auto& header = *reinterpret_cast<FrameChannelHeader*>(base);
    const std::size_t slot = static_cast<std::size_t>(sequence % kChannelSlotCount);
    FrameSlotRecord& record = header.slots[slot];
    std::atomic_ref<std::uint64_t> sequenceWord(record.sequenceWord);

    // Odd while writing, then even with a value the slot has not had just before.
    const std::uint64_t current = sequenceWord.load(std::memory_order_relaxed);
    const std::uint64_t writing = (current & 1) != 0 ? current + 2 : current + 1;
    sequenceWord.store(writing, std::memory_order_relaxed);
    // The odd word must be visible before any byte of the picture changes.
    ReleaseFence();
    std::memcpy(base + kChannelHeaderBytes + slot * kFrameBytes, picture.data(), kFrameBytes);
    std::atomic_ref<std::uint64_t>(record.frameStamp).store(frameStamp, std::memory_order_relaxed);
    sequenceWord.store(writing + 1, std::memory_order_release);
    std::atomic_ref<std::uint64_t>(header.latestSequence)
        .store(sequence, std::memory_order_release);
    return true;
}

std::uint64_t FrameProducer::ReadHeartbeat() const {
    if (!viewBase)
        return 0;
    auto& header = *static_cast<FrameChannelHeader*>(viewBase.Get());
    return std::atomic_ref<std::uint64_t>(header.heartbeat).load(std::memory_order_relaxed);
}

std::span<std::uint8_t> FrameProducer::MappedBytes() const {
    if (!viewBase)
        return {};
    return {static_cast<std::uint8_t*>(viewBase.Get()), kChannelBytes};
}

}  // namespace velmora::kest::camera
