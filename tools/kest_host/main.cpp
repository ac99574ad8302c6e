// kest-host: drives the camera library the way the Frame Server does and writes what it
// received.
#include <cstdio>
#include <string>
#include <vector>

#include "kest_version.h"
#include "tools/camera_host/exit_codes.h"
#include "tools/kest_host/host_options.h"
#include "tools/kest_host/host_run.h"

int main(int argc, char** argv) {
    using namespace velmora::kest::camera::host;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(arguments, options, error)) {
        std::fprintf(stderr, "kest-host: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(HostUsage(), stdout);
        return kExitSuccess;
    }
    if (options.version) {
        std::printf("kest-host %s\n", KEST_VERSION_TEXT);
        return kExitSuccess;
    }
    return RunHost(options);
}
