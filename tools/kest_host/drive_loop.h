// The Frame Server's main loop as the host plays it: RequestSample at the mode's rate on the
// running stream, each answered by one MEMediaSample collected with GetEvent.
#pragma once

#include <cstdint>

#include "platform/api.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/host_failure.h"
#include "tools/kest_host/channel_watch.h"
#include "tools/kest_host/frame_classifier.h"
#include "tools/kest_host/host_options.h"
#include "tools/kest_host/progress_line.h"
#include "tools/kest_host/request_statistics.h"
#include "tools/kest_host/run_summary.h"
#include "tools/kest_host/snapshot_store.h"
#include "tools/kest_host/y4m_writer.h"

namespace velmora::kest::camera::host {

struct DriveContext {
    IMFMediaStream* stream = nullptr;
    std::uint32_t sampleCount = 0;
    HostMode mode;
    const ChannelWatch* channel = nullptr;
    FrameClassifier* classifier = nullptr;
    Y4mWriter* video = nullptr;  // null: no video asked for
    SnapshotStore* snapshots = nullptr;
    RequestStatistics* requests = nullptr;
    EventTally* events = nullptr;
    ProgressLine* progress = nullptr;
    FrameCounts* counts = nullptr;
};

bool DriveSamples(const DriveContext& context, HostFailure& failure);

}  // namespace velmora::kest::camera::host
