#include "tools/camera_host/media_runtime.h"

namespace velmora::kest::camera::host {

// The portable layer has no runtime to start: each copy of it is ready when loaded.
MediaRuntime::~MediaRuntime() = default;

bool MediaRuntime::Start(HostFailure&) {
    comStarted_ = false;
    mediaFoundationStarted_ = false;
    return true;
}

}  // namespace velmora::kest::camera::host
