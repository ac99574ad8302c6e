// The host's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"
#include "server/camera_identity.h"
#include "tools/kest_host/host_mode.h"

namespace velmora::kest::camera::host {

struct SnapshotRequest {
    std::uint32_t sampleIndex = 0;  // the sample due at the requested time
    std::string path;
};

struct HostOptions {
    std::string libraryPath;         // empty: the library beside the host
    CLSID clsid{};                   // --camera N sets camera N's class
    std::uint32_t sampleCount = 60;  // the run's seconds at the mode's rate
    HostMode mode;                   // asked for; the camera has to offer it
    std::string y4mPath;             // empty with --no-video
    bool noVideo = false;
    std::vector<SnapshotRequest> snapshots;
    std::string summaryPath;
    bool progress = true;  // shown only on a terminal
    bool listModes = false;
    bool help = false;
    bool version = false;
};

// False with `error` set when the command line is not understood.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error);
// "{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}", the braces optional.
bool ParseClsid(const std::string& text, CLSID& clsid);
// The camera whose channel a run against `clsid` watches: that class's camera, or camera 1
// for a class that is none of the cameras'.
const CameraIdentity& CameraOfClass(REFCLSID clsid);
const char* HostUsage();

}  // namespace velmora::kest::camera::host
