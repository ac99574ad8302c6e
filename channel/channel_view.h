// A non-owning look at mapped channel bytes, validated afresh on every use. The section is
// written by a less privileged process: only the read protocol decides what is read from
// it, and no length, offset or index is ever taken from its bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "channel/frame_channel_layout.h"
#include "channel/fresh_header.h"
#include "channel/memory_fences.h"

namespace velmora::kest::camera {

class ChannelView {
  public:
    // An invalid view.
    ChannelView() = default;

    // Writes a header when the magic is missing, then validates. A header that carries the
    // magic is never rewritten, whatever its other fields say.
    static ChannelView InitializeHeader(std::span<std::uint8_t> bytes);
    template <class Store>
    static ChannelView InitializeHeader(std::span<std::uint8_t> bytes, Store&& store);
    static ChannelView Validate(std::span<std::uint8_t> bytes);

    bool IsValid() const { return header_ != nullptr; }
    std::uint64_t LatestSequence() const;
    void WriteHeartbeat(std::uint64_t value) const;

    // Copies the newest complete frame by the slot's sequence lock: at most four attempts,
    // no waiting. A false result after a copy leaves that copy in `destination`.
    bool ReadLatestFrame(std::span<std::uint8_t> destination, std::size_t destinationStride,
                         std::uint64_t& frameStamp) const;
    // The same read with a call between each copy and the re-read of the sequence word, so
    // that a test can play the producer there; the product passes nothing and it inlines away.
    template <class AfterCopy>
    bool ReadLatestFrame(std::span<std::uint8_t> destination, std::size_t destinationStride,
                         std::uint64_t& frameStamp, AfterCopy&& afterCopy) const;

    // The same protocol with the copying left to the caller: `copyFrame(frame, attempt)` gets
    // the slot's whole frame (kFrameBytes, rows of kFrameStride) once per attempt and must
    // read it within that call only. True when the last call's reads were consistent.
    template <class CopyFrame>
    bool ReadLatestFrameWith(CopyFrame&& copyFrame, std::uint64_t& frameStamp) const {
        return ReadLatestFrameWith(copyFrame, frameStamp, [](int) {});
    }
    template <class CopyFrame, class AfterCopy>
    bool ReadLatestFrameWith(CopyFrame&& copyFrame, std::uint64_t& frameStamp,
                             AfterCopy&& afterCopy) const;

  private:
    static constexpr int kReadAttempts = 4;

    explicit ChannelView(std::uint8_t* base)
        : header_(reinterpret_cast<FrameChannelHeader*>(base)),
          frames_(base + kChannelHeaderBytes) {}

    FrameChannelHeader* header_ = nullptr;
    std::uint8_t* frames_ = nullptr;
};

template <class Store>
ChannelView ChannelView::InitializeHeader(std::span<std::uint8_t> bytes, Store&& store) {
    if (bytes.data() == nullptr || bytes.size() < kChannelBytes)
        return ChannelView();
    auto& header = *reinterpret_cast<FrameChannelHeader*>(bytes.data());
    if (std::atomic_ref<std::uint32_t>(header.magic).load(std::memory_order_acquire) !=
        kChannelMagic)
        WriteFreshHeader(header, store);
    return Validate(bytes);
}

template <class AfterCopy>
bool ChannelView::ReadLatestFrame(std::span<std::uint8_t> destination,
                                  std::size_t destinationStride, std::uint64_t& frameStamp,
                                  AfterCopy&& afterCopy) const {
    if (!IsValid() || destinationStride != kFrameStride || destination.data() == nullptr ||
        destination.size() < kFrameBytes)
        return false;
    return ReadLatestFrameWith(
        [&](std::span<const std::uint8_t> frame, int) {
            std::memcpy(destination.data(), frame.data(), kFrameBytes);
        },
        frameStamp, afterCopy);
}

template <class CopyFrame, class AfterCopy>
bool ChannelView::ReadLatestFrameWith(CopyFrame&& copyFrame, std::uint64_t& frameStamp,
                                      AfterCopy&& afterCopy) const {
    if (!IsValid())
        return false;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint64_t sequence =
            std::atomic_ref<std::uint64_t>(header_->latestSequence).load(std::memory_order_acquire);
        if (sequence == 0)
            return false;
        const std::size_t slot = static_cast<std::size_t>(sequence % kChannelSlotCount);
        FrameSlotRecord& record = header_->slots[slot];
        std::atomic_ref<std::uint64_t> sequenceWord(record.sequenceWord);

        const std::uint64_t before = sequenceWord.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        copyFrame(std::span<const std::uint8_t>(frames_ + slot * kFrameBytes, kFrameBytes),
                  attempt);
        afterCopy(attempt);
        const std::uint64_t stamp =
            std::atomic_ref<std::uint64_t>(record.frameStamp).load(std::memory_order_relaxed);
        // Keeps the copy's and the stamp's reads ahead of the second look at the word.
        AcquireFence();
        if (sequenceWord.load(std::memory_order_relaxed) == before) {
            frameStamp = stamp;
            return true;
        }
    }
    return false;
}

}  // namespace velmora::kest::camera
