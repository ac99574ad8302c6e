// The live progress line on a terminal: rewritten in place on standard error, a few times a
// second, and ended with a line break.
#pragma once

#include <cstdint>

#include "tools/kest_host/run_summary.h"

namespace velmora::kest::camera::host {

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();

class ProgressLine {
  public:
    ProgressLine(bool enabled, std::uint32_t sampleCount, std::uint32_t framesPerSecond)
        : enabled_(enabled && StandardErrorIsTerminal()),
          sampleCount_(sampleCount),
          framesPerSecond_(framesPerSecond) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { End(); }

    void Update(const FrameCounts& counts, std::uint32_t lateRequests);
    void End();

  private:
    bool enabled_;
    bool shown_ = false;
    std::uint32_t sampleCount_;
    std::uint32_t framesPerSecond_;
};

}  // namespace velmora::kest::camera::host
