// kest-host: drives the camera library the way the Frame Server does and writes what it
// received.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kest_version.h"
#include "tools/camera_host/exit_codes.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_host/host_options.h"
#include "tools/kest_host/host_run.h"
#include "tools/kest_host/y4m_writer.h"

// Options are settled before any work: a parse error, then help, then version each end the program
// here, and only after that does RunHost supply the exit code. When parsing fails, only the error
// text is used.
int main(int argc, char** argv) {
    using namespace velmora::kest::camera::host;
    namespace tools = velmora::kest::tools;
    constexpr char kProgram[] = "kest-host";
    std::vector<std::string> arguments(argv + 1, argv + argc);
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(arguments, options, error))
        return tools::ReportUsageError(stderr, kProgram, error);
    if (options.help)
        return tools::ShowHelp(stdout, HostUsage());
    if (options.version) {
        std::printf("%s %s\n", kProgram, KEST_VERSION_TEXT);
        return kExitSuccess;
    }
    const std::uint64_t videoBytes = Y4mFileBytes(options.sampleCount, options.mode);
    // The warning needs a video path and an estimate above the limit, and is left out when the
    // modes are only listed. It stops nothing: the run goes ahead after it. Sizes are shown in
    // decimal gigabytes, so 3,110,406,000 bytes reads as 3.1 GB.
    if (!options.listModes && !options.y4mPath.empty() && videoBytes > kLargeVideoBytes) {
        std::fprintf(stderr,
                     "%s: warning: the video \"%s\" of %u frames will take %.1f GB; --no-video "
                     "leaves it out\n",
                     kProgram, options.y4mPath.c_str(), options.sampleCount, videoBytes / 1e9);
        std::fflush(stderr);
    }
    return RunHost(options);
}
