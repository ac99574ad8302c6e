#include "tools/kest_host/progress_line.h"

#include <cstdio>

namespace velmora::kest::camera::host {
namespace {

// A sixth of a second between updates at 60 fps, a third at 30: readable, and cheap beside
// the requests.
constexpr std::uint32_t kSamplesPerUpdate = 10;

}  // namespace

void ProgressLine::Update(const FrameCounts& counts, std::uint32_t lateRequests) {
    if (!enabled_ || (counts.samples % kSamplesPerUpdate != 0 && counts.samples != sampleCount_))
        return;
    std::fprintf(stderr,
                 "\rkest-host: %6.2f s of %.2f s, %u samples, %u new, %u placeholder, %u late  ",
                 static_cast<double>(counts.samples) / framesPerSecond_,
                 static_cast<double>(sampleCount_) / framesPerSecond_, counts.samples,
                 counts.newFrames, counts.placeholderFrames, lateRequests);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::End() {
    if (shown_)
        std::fputc('\n', stderr);
    shown_ = false;
}

}  // namespace velmora::kest::camera::host
