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

namespace {

// What a standard user meets before the camera has made the section: it does not exist,
// or the global namespace refuses this process.
bool IsWaitForCamera(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED;
}

// Creates the section with the camera's own access rule. A section that appeared meanwhile
// is opened unchanged. On failure `error` holds the reason.
MappingHandle CreateSection(const WCHAR* channelName, DWORD& error) {
    // Adopted only on success: a failed conversion may leave anything in the out argument.
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            kFrameChannelAccessRule, SDDL_REVISION_1, &converted, nullptr)) {
        error = GetLastError();
        return MappingHandle();
    }
    LocalMemory descriptor(converted);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes.lpSecurityDescriptor = descriptor.Get();
    attributes.bInheritHandle = FALSE;
    MappingHandle handle(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                            static_cast<DWORD>(kChannelBytes), channelName));
    if (!handle)
        error = GetLastError();
    return handle;
}

}  // namespace

ChannelOpenResult FrameProducer::OpenChannel() {
    if (viewBase_) {
        return ChannelView::Validate(MappedBytes()).IsValid() ? ChannelOpenResult::Opened
                                                              : ChannelOpenResult::ForeignLayout;
    }
    // Opening first: a standard user may open the camera's section but not create a global one.
    MappingHandle handle(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, channelName_));
    if (!handle) {
        const DWORD openError = GetLastError();
        DWORD createError = ERROR_SUCCESS;
        handle = CreateSection(channelName_, createError);
        if (!handle)
            return IsWaitForCamera(openError) && IsWaitForCamera(createError)
                       ? ChannelOpenResult::NotYetAvailable
                       : ChannelOpenResult::Failed;
    }
    MappedView view(
        MapViewOfFile(handle.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kChannelBytes));
    if (!view) {
        // The handle carries read-write access, so a refusal means a view larger than the
        // section: one too small for the layout.
        return GetLastError() == ERROR_ACCESS_DENIED ? ChannelOpenResult::ForeignLayout
                                                     : ChannelOpenResult::Failed;
    }

    // A section just created is all zero, so a missing magic covers both cases. A header that
    // carries the magic is never rewritten.
    auto& header = *static_cast<FrameChannelHeader*>(view.Get());
    if (std::atomic_ref<std::uint32_t>(header.magic).load(std::memory_order_acquire) !=
        kChannelMagic)
        WriteFreshHeader(header);
    if (!ChannelView::Validate({static_cast<std::uint8_t*>(view.Get()), kChannelBytes}).IsValid())
        return ChannelOpenResult::ForeignLayout;
    mappingHandle_ = std::move(handle);
    viewBase_ = std::move(view);
    return ChannelOpenResult::Opened;
}

bool FrameProducer::Publish(std::uint64_t sequence, std::span<const std::uint8_t> picture,
                            std::uint64_t frameStamp) {
    if (picture.data() == nullptr || picture.size() != kFrameBytes)
        return false;
    return PublishWith(sequence, frameStamp, [&](std::span<std::uint8_t> slot) {
        std::memcpy(slot.data(), picture.data(), kFrameBytes);
    });
}

std::span<std::uint8_t> FrameProducer::BeginSlotWrite(std::uint64_t sequence,
                                                      std::uint64_t frameStamp,
                                                      std::uint64_t& writing) {
    if (sequence == 0 || !ChannelView::Validate(MappedBytes()).IsValid())
        return {};
    std::uint8_t* base = static_cast<std::uint8_t*>(viewBase_.Get());
    auto& header = *reinterpret_cast<FrameChannelHeader*>(base);
    const std::size_t slot = static_cast<std::size_t>(sequence % kChannelSlotCount);
    FrameSlotRecord& record = header.slots[slot];
    std::atomic_ref<std::uint64_t> sequenceWord(record.sequenceWord);

    // Odd while writing, then even with a value the slot has not had just before. Only an
    // even word is taken, in one exchange: an odd one means that another writer is inside
    // the slot, unless it is the word a dead writer left.
    std::uint64_t current = sequenceWord.load(std::memory_order_relaxed);
    const bool abandoned = (current & 1) != 0 && current == abandonedWords_[slot];
    if ((current & 1) != 0 && !abandoned)
        return {};
    writing = abandoned ? current + 2 : current + 1;
    // Acquire: after the last writer's release of the even word, so its stores come first.
    if (!sequenceWord.compare_exchange_strong(current, writing, std::memory_order_acquire,
                                              std::memory_order_relaxed))
        return {};
    abandonedWords_[slot] = 0;
    // The odd word must be visible before any byte of the slot changes. The stamp goes first,
    // so that a writer whose slot was taken over, if it ever comes back, has no stamp left to
    // store over the new one.
    ReleaseFence();
    std::atomic_ref<std::uint64_t>(record.frameStamp).store(frameStamp, std::memory_order_relaxed);
    return {base + kChannelHeaderBytes + slot * kFrameBytes, kFrameBytes};
}

bool FrameProducer::EndSlotWrite(std::uint64_t sequence, std::uint64_t writing) {
    auto& header = *static_cast<FrameChannelHeader*>(viewBase_.Get());
    FrameSlotRecord& record = header.slots[sequence % kChannelSlotCount];
    // An exchange again: a writer that took the slot over meanwhile keeps it odd, and this
    // picture, overwritten in part, is not published.
    std::uint64_t expected = writing;
    if (!std::atomic_ref<std::uint64_t>(record.sequenceWord)
             .compare_exchange_strong(expected, writing + 1, std::memory_order_release,
                                      std::memory_order_relaxed))
        return false;
    std::atomic_ref<std::uint64_t>(header.latestSequence)
        .store(sequence, std::memory_order_release);
    return true;
}

void FrameProducer::AdoptAbandonedSlots() {
    if (!viewBase_)
        return;
    auto& header = *static_cast<FrameChannelHeader*>(viewBase_.Get());
    for (std::size_t slot = 0; slot < kChannelSlotCount; ++slot) {
        const std::uint64_t word = std::atomic_ref<std::uint64_t>(header.slots[slot].sequenceWord)
                                       .load(std::memory_order_relaxed);
        abandonedWords_[slot] = (word & 1) != 0 ? word : 0;
    }
}

std::uint64_t FrameProducer::ReadHeartbeat() const {
    if (!viewBase_)
        return 0;
    auto& header = *static_cast<FrameChannelHeader*>(viewBase_.Get());
    return std::atomic_ref<std::uint64_t>(header.heartbeat).load(std::memory_order_relaxed);
}

std::span<std::uint8_t> FrameProducer::MappedBytes() const {
    if (!viewBase_)
        return {};
    return {static_cast<std::uint8_t*>(viewBase_.Get()), kChannelBytes};
}

}  // namespace velmora::kest::camera
