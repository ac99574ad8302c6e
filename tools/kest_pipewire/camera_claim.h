// One kest-pipewire per camera and PipeWire daemon: a lock file beside the daemon's socket,
// held with flock for the program's life, so that apps never list the camera twice. The
// lock, not the file, is the claim: a holder that dies frees it at once, and the file's text
// (the holder's process id) only names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/camera_host/host_failure.h"
#include "tools/kest_pipewire/remote_location.h"

namespace velmora::kest::camera::pipewire {

// "<runtime dir>/pipewire-0-kest-camera.lock"; none when there is no folder to look in, where
// connecting fails anyway.
std::optional<std::string> ClaimPath(const RemoteEnvironment& environment,
                                     const std::string& nodeName);

class CameraClaim {
  public:
    CameraClaim() = default;
    CameraClaim(const CameraClaim&) = delete;
    CameraClaim& operator=(const CameraClaim&) = delete;
    ~CameraClaim();

    // False, with the line that names the holder, when another process holds the claim.
    bool Take(const std::string& path, std::uint32_t camera, const std::string& nodeName,
              host::HostFailure& failure);

  private:
    int descriptor_ = -1;
};

}  // namespace velmora::kest::camera::pipewire
