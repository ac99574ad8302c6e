// kest-pipewire: serves the camera library's samples as a PipeWire camera node.
#include <cstdio>
#include <string>
#include <vector>

#include "kest_version.h"
#include "tools/camera_host/exit_codes.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_pipewire/pipewire_options.h"
#include "tools/kest_pipewire/pipewire_run.h"
#include "tools/kest_pipewire/placeholder_setting.h"

// Runs one of several jobs and returns its exit code. Help and version are answered before
// anything acts on the other options.
int main(int argc, char** argv) {
    using namespace velmora::kest::camera;
    namespace tools = velmora::kest::tools;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    pipewire::PipeWireOptions options;
    std::string error;
    if (!pipewire::ParsePipeWireOptions(arguments, options, error))
        return tools::ReportUsageError(stderr, "kest-pipewire", error);
    if (options.help)
        return tools::ShowHelp(stdout, pipewire::PipeWireUsage());
    if (options.version) {
        std::printf("kest-pipewire %s\n", KEST_VERSION_TEXT);
        return host::kExitSuccess;
    }
    // The parser rejects an empty --placeholder value, so text here means the option was given.
    // This path returns without starting the node; with --placeholder-default the picture handed
    // over is empty, since the parser refuses both options together.
    if (!options.placeholder.empty() || options.placeholderDefault)
        return pipewire::SetPlaceholder(options.camera, options.placeholder, stdout, stderr);
    return pipewire::RunPipeWire(options);
}
