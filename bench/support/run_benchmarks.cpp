// Flags, reporters and the exit status of a benchmark program.
#include "bench/support/run_benchmarks.h"

#include <string>
#include <string_view>

namespace velmora::kest::bench {

namespace {

struct FileOutput {
    bool requested = false;
    bool json = true;
};

// The library keeps its flags to itself; these two decide whether our file reporter or
// its own default (then without the ratios) writes the file.
FileOutput FileOutputOf(int argc, char** argv) {
    constexpr std::string_view kOut = "--benchmark_out=";
    constexpr std::string_view kFormat = "--benchmark_out_format=";
    FileOutput output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(kOut)) {
            output.requested = argument.size() > kOut.size();
        } else if (argument.starts_with(kFormat)) {
            output.json = argument.substr(kFormat.size()) == "json";
        }
    }
    return output;
}

}  // namespace

int RunBenchmarks(int argc, char** argv, std::vector<RatioCounter> ratios) {
    const FileOutput fileOutput = FileOutputOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Counters inline: the runs differ in which ratios they carry, and a table would repeat
    // its header at every change.
    benchmark::ConsoleReporter console(benchmark::ConsoleReporter::OO_None);
    RatioReporter display(console, ratios);
    benchmark::JSONReporter json;
    RatioReporter file(json, ratios);
    const bool ownFile = fileOutput.requested && fileOutput.json;
    benchmark::RunSpecifiedBenchmarks(&display, ownFile ? &file : nullptr);
    benchmark::Shutdown();
    return display.AnyRunFailed() ? 1 : 0;
}

}  // namespace velmora::kest::bench
