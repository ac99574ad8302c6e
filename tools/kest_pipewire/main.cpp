// kest-pipewire: serves the camera library's samples as a PipeWire camera node.
#include <cstdio>
#include <string>
#include <vector>

#include "kest_version.h"
#include "tools/camera_host/exit_codes.h"
#include "tools/kest_pipewire/pipewire_options.h"
#include "tools/kest_pipewire/pipewire_run.h"

int main(int argc, char** argv) {
    using namespace velmora::kest::camera;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    pipewire::PipeWireOptions options;
    std::string error;
    if (!pipewire::ParsePipeWireOptions(arguments, options, error)) {
        std::fprintf(stderr, "kest-pipewire: %s (see --help)\n", error.c_str());
        return host::kExitUsage;
    }
    if (options.help) {
        std::fputs(pipewire::PipeWireUsage(), stdout);
        return host::kExitSuccess;
    }
    if (options.version) {
        std::printf("kest-pipewire %s\n", KEST_VERSION_TEXT);
        return host::kExitSuccess;
    }
    return pipewire::RunPipeWire(options);
}
