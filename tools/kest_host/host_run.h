// One run of the host from parsed options to the exit code.
#pragma once

#include "tools/kest_host/host_options.h"

namespace velmora::kest::camera::host {

// Prints the summary on standard output and any failure as one line on standard error.
int RunHost(const HostOptions& options);

}  // namespace velmora::kest::camera::host
