// One run of kest-pipewire from parsed options to the exit code.
#pragma once

#include "tools/kest_pipewire/pipewire_options.h"

namespace velmora::kest::camera::pipewire {

// Serves the camera until a signal or a failure; a failure is one line on standard error.
int RunPipeWire(const PipeWireOptions& options);

}  // namespace velmora::kest::camera::pipewire
