// The host's exit codes: one per kind of trouble, so that scripts can tell them apart.
#pragma once

#include "tools/command_line/usage_error.h"

namespace velmora::kest::camera::host {

enum ExitCode : int {
    kExitSuccess = 0,
    // A camera or platform call answered a failure, or the camera broke its contract.
    kExitCallFailed = 1,
    kExitUsage = tools::kExitUsage,
    kExitLibrary = 3,
    kExitChannel = 4,
    kExitOutput = 5,
    // Another running process already serves or holds the camera.
    kExitCameraTaken = 6,
};

}  // namespace velmora::kest::camera::host
