// The main of a benchmark program: the registered benchmarks, run with ratio counters.
#pragma once

#include <vector>

#include "bench/support/ratio_reporter.h"

namespace velmora::kest::bench {

// Runs what the command line selects (the library's --benchmark_* flags). The console shows
// the ratio counters, and so does --benchmark_out in the JSON format. Returns the exit
// status: 1 for an unknown argument or a run that reported an error, else 0. Times never
// decide it.
int RunBenchmarks(int argc, char** argv, std::vector<RatioCounter> ratios);

}  // namespace velmora::kest::bench
