// Snapshots on request: the picture of the sample due at each requested time is kept during
// the run and written as PNG after it, so that encoding never delays a request.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/kest_host/host_options.h"
#include "tools/kest_host/output_file.h"

namespace velmora::kest::camera::host {

class SnapshotStore {
  public:
    // Opens every file, so that an unwritable path is found before the run.
    bool Open(const std::vector<SnapshotRequest>& requests, const HostMode& mode,
              HostFailure& failure);
    void Capture(std::uint32_t sampleIndex, std::span<const std::uint8_t> picture);
    bool WriteAll(HostFailure& failure);

  private:
    struct Snapshot {
        std::uint32_t sampleIndex = 0;
        OutputFile file;
        std::vector<std::uint8_t> picture;
        bool captured = false;
    };

    HostMode mode_;
    std::vector<Snapshot> snapshots_;
};

}  // namespace velmora::kest::camera::host
