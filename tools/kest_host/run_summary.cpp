/*
 * Renders the result of a run as text, one line per value in a fixed order. Request times and
 * events appear only when the summary points to them, so a reader of the text must cope with their
 * absence. The summary only borrows those objects, and they must still exist when it is formatted.
 */
#include "tools/kest_host/run_summary.h"

#include <cstdio>

#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {
namespace {

// 16,683,333 ns becomes "16.683 ms". Even the largest 64-bit value needs only 22 bytes with its
// terminator, so the buffer suffices.
std::string Milliseconds(std::uint64_t nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(nanoseconds) / 1e6);
    return text;
}

}  // namespace

std::string FormatSummary(const RunSummary& summary) {
    std::string text;
    auto line = [&text](const char* name, const std::string& value) {
        text += name;
        text += ": ";
        text += value;
        text += '\n';
    };
    line("mode", ModeText(summary.mode));
    line("format", FormatName(summary.mode.format));
    line("samples", std::to_string(summary.frames.samples));
    line("new frames", std::to_string(summary.frames.newFrames));
    line("placeholder frames", std::to_string(summary.frames.placeholderFrames));
    line("repeated frames", std::to_string(summary.frames.repeatedFrames));
    if (summary.requests != nullptr) {
        // Each percentile call sorts all recorded times again, so this belongs after the run, not
        // between requests.
        line("request time p50", Milliseconds(summary.requests->PercentileNanoseconds(50)));
        line("request time p99", Milliseconds(summary.requests->PercentileNanoseconds(99)));
        line("request time max", Milliseconds(summary.requests->MaxNanoseconds()));
        line("late requests", std::to_string(summary.requests->LateCount()));
    }
    if (summary.events != nullptr)
        line("events", summary.events->Describe());
    line("channel watched", summary.channelWatched ? "yes" : "no");
    // The two usual answers are given by name; any other result, such as an error, is shown in
    // hexadecimal.
    line("DllCanUnloadNow", summary.canUnloadNow == S_OK      ? "S_OK"
                            : summary.canUnloadNow == S_FALSE ? "S_FALSE"
                                                              : HresultHex(summary.canUnloadNow));
    return text;
}

}  // namespace velmora::kest::camera::host
