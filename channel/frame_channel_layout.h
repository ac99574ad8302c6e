// The byte layout of the shared frame channel, which the camera and the producer both
// depend on. Every field is little-endian and naturally aligned in a page-aligned section.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/api.h"

namespace velmora::kest::camera {

inline constexpr std::uint32_t kChannelMagic = 0x4B455354;  // "TSEK" in offset order
inline constexpr std::uint32_t kChannelVersion = 2;
inline constexpr std::uint32_t kChannelSlotCount = 3;
inline constexpr std::size_t kFrameWidth = 1920;
inline constexpr std::size_t kFrameHeight = 1080;
inline constexpr std::size_t kFrameStride = kFrameWidth * 4;
inline constexpr std::uint32_t kFrameBytes =
    static_cast<std::uint32_t>(kFrameStride * kFrameHeight);
inline constexpr std::size_t kChannelHeaderBytes = 128;
inline constexpr std::size_t kChannelBytes =
    kChannelHeaderBytes + std::size_t{kChannelSlotCount} * kFrameBytes;

// Global, so that the camera inside a system service and a producer in a user session
// meet on one object.
inline constexpr const WCHAR* kFrameChannelName = KEST_WIDE("Global\\KestCamera.frames");
// Full access for LocalSystem, LocalService and interactive users; read and execute for
// app packages and restricted code.
inline constexpr const WCHAR* kFrameChannelAccessRule =
    KEST_WIDE("D:(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;IU)(A;;GRGX;;;AC)(A;;GRGX;;;RC)");

struct FrameSlotRecord {
    std::uint64_t sequenceWord;  // odd while the producer writes the slot
    std::uint64_t frameStamp;
    std::uint8_t reserved[16];
};

struct FrameChannelHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t slotCount;
    std::uint32_t frameBytes;
    std::uint64_t latestSequence;
    std::uint64_t heartbeat;
    FrameSlotRecord slots[kChannelSlotCount];
};

static_assert(std::endian::native == std::endian::little, "the section is little-endian");
static_assert(sizeof(FrameSlotRecord) == 32);
static_assert(sizeof(FrameChannelHeader) == kChannelHeaderBytes);
static_assert(offsetof(FrameChannelHeader, latestSequence) == 16);
static_assert(offsetof(FrameChannelHeader, heartbeat) == 24);
static_assert(offsetof(FrameChannelHeader, slots) == 32);
static_assert(kFrameBytes == 8294400 && kChannelBytes == 24883328);

}  // namespace velmora::kest::camera
