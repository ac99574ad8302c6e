// kest-pipewire with its loop watched: the same command line and run, and at the end the
// loop's time per frame on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/pipewire/loop_time.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_pipewire/pipewire_options.h"
#include "tools/kest_pipewire/pipewire_run.h"

int main(int argc, char** argv) {
    using namespace velmora::kest;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    camera::pipewire::PipeWireOptions options;
    std::string error;
    if (!camera::pipewire::ParsePipeWireOptions(arguments, options, error))
        return tools::ReportUsageError(stderr, "loop_time_host", error);
    bench::LoopTime loopTime;
    const int code =
        camera::pipewire::RunPipeWire(options, [&](pw_loop* loop) { loopTime.Watch(loop); });
    // The figures are grouped at the fastest mode's period, 60 a second.
    std::fputs(loopTime.Report(std::chrono::nanoseconds(1'000'000'000 / 60)).c_str(), stdout);
    return code;
}
