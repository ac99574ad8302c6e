// One run of kest-pipewire from parsed options to the exit code.
#pragma once

#include <pipewire/pipewire.h>

#include <functional>

#include "tools/kest_pipewire/pipewire_options.h"

namespace velmora::kest::camera::pipewire {

// Called once PipeWire's loop exists, before the node is made; a measuring host adds its
// hooks to the loop there.
using LoopWatch = std::function<void(pw_loop*)>;

// Serves the camera until a signal or a failure; a failure is one line on standard error.
int RunPipeWire(const PipeWireOptions& options, const LoopWatch& watch = {});

}  // namespace velmora::kest::camera::pipewire
