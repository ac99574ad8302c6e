// What a run received, as the text the host prints and writes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/api.h"
#include "tools/camera_host/event_tally.h"
#include "tools/kest_host/host_options.h"
#include "tools/kest_host/request_statistics.h"

namespace velmora::kest::camera::host {

struct FrameCounts {
    std::uint32_t samples = 0;
    std::uint32_t newFrames = 0;
    std::uint32_t placeholderFrames = 0;
    std::uint32_t repeatedFrames = 0;
};

struct RunSummary {
    HostMode mode;
    FrameCounts frames;
    const RequestStatistics* requests = nullptr;
    const EventTally* events = nullptr;
    bool channelWatched = false;
    HRESULT canUnloadNow = S_FALSE;  // the library's answer after every release
};

// One "name: value" line each; the names stay stable for scripts.
std::string FormatSummary(const RunSummary& summary);

}  // namespace velmora::kest::camera::host
