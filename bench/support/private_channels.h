// The main of a benchmark program whose benchmarks open frame channels: the registered
// benchmarks, run on channels of this process's own.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/support/ratio_reporter.h"

namespace velmora::kest::bench {

// RunBenchmarks with every named object of this process under a prefix of its own, so that
// no camera or producer outside it meets its channels; the channels of cameras 1 to
// `cameras` are removed at the end, as the layer's sections outlive their handles. Declares
// nothing of the platform, so that a program whose own headers clash with it (GLib's TRUE
// and FALSE) can call it.
int RunOnPrivateChannels(int argc, char** argv, std::vector<RatioCounter> ratios,
                         std::uint32_t cameras = 1);

}  // namespace velmora::kest::bench
