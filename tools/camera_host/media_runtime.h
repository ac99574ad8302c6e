// COM and Media Foundation for the length of a run, started as the Frame Server has them
// before it loads a camera.
#pragma once

#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

class MediaRuntime {
  public:
    MediaRuntime() = default;
    MediaRuntime(const MediaRuntime&) = delete;
    MediaRuntime& operator=(const MediaRuntime&) = delete;
    ~MediaRuntime();

    bool Start(HostFailure& failure);

  private:
    bool comStarted_ = false;
    bool mediaFoundationStarted_ = false;
};

}  // namespace velmora::kest::camera::host
