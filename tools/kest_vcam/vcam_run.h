// What each kest-vcam command does, on the system's registry and the given virtual cameras,
// with its lines on `out` and `err` and its exit code.
#pragma once

#include <cstdio>

#include "tools/command_line/usage_error.h"
#include "tools/kest_vcam/vcam_options.h"
#include "tools/kest_vcam/virtual_cameras.h"

namespace velmora::kest::vcam {

enum ExitCode {
    kSuccess = 0,
    kFailed = 1,                 // a system call failed; the line names it and its result
    kUsage = tools::kExitUsage,  // the command line does not follow the usage line
    kUnsupported = 3,            // the system has no virtual-camera API
    kRefused = 4,                // the class registration would not work for the Frame Server
    kBadImage = 5,               // the placeholder's image cannot be read or decoded
    kFolderRefused = 6,          // the placeholder folder is not one only administrators write
};

int Run(const Options& options, VirtualCameras& cameras, std::FILE* out, std::FILE* err);

}  // namespace velmora::kest::vcam
