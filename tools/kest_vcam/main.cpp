// kest-vcam: makes the library's cameras appear on Windows 11 as virtual cameras, removes
// them, or says where things stand.
//   kest-vcam add [--camera N] [--name TEXT] [--all-users]
//           | remove [--camera N | --all] | status | --version | --help
#include <cstdio>
#include <memory>
#include <string>

#include "tools/command_line/usage_error.h"

#include "tools/kest_vcam/vcam_options.h"
#include "tools/kest_vcam/vcam_run.h"
#include "tools/kest_vcam/virtual_cameras.h"

int wmain(int argc, wchar_t** argv) {
    using namespace velmora::kest::vcam;
    std::string error;
    const std::optional<Options> options = ParseOptions(argc - 1, argv + 1, error);
    if (!options)
        return velmora::kest::tools::ReportUsageError(stderr, "kest-vcam", error);
    if (options->command == Command::Help)
        return velmora::kest::tools::ShowHelp(stdout, VcamHelp());
    std::unique_ptr<VirtualCameras> cameras = SystemVirtualCameras();
    if (!cameras)
        return kFailed;
    return Run(*options, *cameras, stdout, stderr);
}
