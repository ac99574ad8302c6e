/*
 * Maps the named frame channel for reading, compares its header with the layout the camera
 * expects, and from then on answers with the latest sequence number. Open has to run first: it
 * sets the view pointer only once the header has been accepted, and IsWatching and LatestSequence
 * both go by that pointer. A section of another layout is a failure, while one that can be neither
 * opened nor made still counts as success and leaves the pointer null.
 */
#include "tools/kest_host/channel_watch.h"

#include <atomic>
#include <cstdio>
#include <span>
#include <string>

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera::host {
namespace {

// Another process may be writing the header meanwhile, so each field is read with one atomic
// acquire load. The parameter is non-const for atomic_ref's sake; the mapping is read-only, and a
// store through it would fault.
std::uint32_t HeaderField(std::uint32_t& field) {
    return std::atomic_ref<std::uint32_t>(field).load(std::memory_order_acquire);
}

// The channel names are plain ASCII.
std::string NarrowName(const WCHAR* name) {
    std::string narrow;
    for (; *name != 0; ++name)
        narrow.push_back(static_cast<char>(*name));
    return narrow;
}

HostFailure ForeignLayout(const WCHAR* channelName, const std::string& what) {
    return {kExitChannel, "the frame channel \"" + NarrowName(channelName) +
                              "\" is held by a producer of another layout: " + what};
}

}  // namespace

bool ChannelWatch::MapReadOnly() {
    mapping_ = MappingHandle(OpenFileMappingW(FILE_MAP_READ, FALSE, channelName_));
    return static_cast<bool>(mapping_);
}

bool ChannelWatch::Open(HostFailure& failure) {
    if (!MapReadOnly()) {
        // Made here as the camera makes it on its first request, so that the sequence can
        // be watched from the start; any other refusal leaves the run without a watch.
        if (GetLastError() != ERROR_FILE_NOT_FOUND || !created_.Open() || !MapReadOnly())
            return true;
    }
    // A section smaller than kChannelBytes makes this call fail, which is how a wrong size shows
    // itself; a larger one passes here and is left to the header check.
    mappedView_ = MappedView(MapViewOfFile(mapping_.Get(), FILE_MAP_READ, 0, 0, kChannelBytes));
    if (!mappedView_) {
        failure = ForeignLayout(channelName_, "it cannot be mapped at the camera's size of " +
                                                  std::to_string(kChannelBytes) + " bytes (error " +
                                                  std::to_string(GetLastError()) + ")");
        return false;
    }
    auto* header = static_cast<FrameChannelHeader*>(mappedView_.Get());
    // Loaded ahead of the other fields; the acquire order keeps their loads from moving before
    // this one.
    const std::uint32_t magic = HeaderField(header->magic);
    // No magic yet: the camera writes its own header on its first request.
    if (magic != 0) {
        char text[160];
        if (magic != kChannelMagic) {
            std::snprintf(text, sizeof text, "its header starts with 0x%08X, not 0x%08X",
                          static_cast<unsigned>(magic), static_cast<unsigned>(kChannelMagic));
            failure = ForeignLayout(channelName_, text);
            return false;
        }
        const std::uint32_t version = HeaderField(header->version);
        const std::uint32_t slots = HeaderField(header->slotCount);
        const std::uint32_t frameBytes = HeaderField(header->frameBytes);
        if (version != kChannelVersion || slots != kChannelSlotCount || frameBytes != kFrameBytes) {
            std::snprintf(text, sizeof text,
                          "version %u with %u slots of %u bytes, where the camera reads version "
                          "%u with %u slots of %u bytes",
                          static_cast<unsigned>(version), static_cast<unsigned>(slots),
                          static_cast<unsigned>(frameBytes), static_cast<unsigned>(kChannelVersion),
                          static_cast<unsigned>(kChannelSlotCount),
                          static_cast<unsigned>(kFrameBytes));
            failure = ForeignLayout(channelName_, text);
            return false;
        }
    }
    // Reached with a matching header or with one whose magic is still 0. A refused layout returns
    // earlier, so the sequence then stays at 0.
    view_ = static_cast<std::uint8_t*>(mappedView_.Get());
    return true;
}

std::uint64_t ChannelWatch::LatestSequence() const {
    if (view_ == nullptr)
        return 0;
    // Validation only reads, so the read-only view serves the camera's own read rules.
    return ChannelView::Validate(std::span<std::uint8_t>(view_, kChannelBytes)).LatestSequence();
}

}  // namespace velmora::kest::camera::host
