// What ends a run early: one line for the user and the exit code that goes with it.
#pragma once

#include <string>

#include "platform/api.h"
#include "tools/camera_host/exit_codes.h"

namespace velmora::kest::camera::host {

struct HostFailure {
    ExitCode exitCode = kExitCallFailed;
    std::string message;
};

// "0xC00D3E85"
std::string HresultHex(HRESULT hr);
// "IMFMediaSource::Start failed: 0xC00D36C5"
HostFailure CallFailed(const char* method, HRESULT hr);

}  // namespace velmora::kest::camera::host
