#include "tools/kest_pipewire/pipewire_options.h"

#include "tools/command_line/usage_error.h"

namespace velmora::kest::camera::pipewire {

bool ParsePipeWireOptions(const std::vector<std::string>& arguments, PipeWireOptions& options,
                          std::string& error) {
    options = PipeWireOptions{};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--version") {
            options.version = true;
            return true;
        }
        if (name == "--list-formats") {
            options.listFormats = true;
            continue;
        }
        if (name == "--name" || name == "--library") {
            if (i + 1 >= arguments.size()) {
                error = tools::MissingValue(name);
                return false;
            }
            const std::string& value = arguments[++i];
            if (value.empty()) {
                error = tools::BadValue(name, "text that is not empty", value);
                return false;
            }
            (name == "--name" ? options.name : options.libraryPath) = value;
            continue;
        }
        error = tools::UnknownArgument(name);
        return false;
    }
    return true;
}

const char* PipeWireUsage() {
    return "Usage: kest-pipewire [--name TEXT] [--library PATH] [--list-formats]\n"
           "Serves Kest Camera as a PipeWire camera node (\"kest-camera\", media.class\n"
           "Video/Source, media.role Camera) until SIGINT or SIGTERM. Producers feed it\n"
           "through the frame channel (kest-feed, the producer SDK, the kestcam package).\n"
           "\n"
           "  --name TEXT      the camera's name as apps show it (default \"Kest Camera\")\n"
           "  --library PATH   the camera library (default: libKestCamera.so beside the\n"
           "                   program)\n"
           "  --list-formats   print the formats the camera offers and exit\n"
           "  --help           print this text and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Exit codes: 0 stopped by a signal, 1 PipeWire or a camera call failed,\n"
           "2 usage, 3 the camera library could not be loaded.\n";
}

}  // namespace velmora::kest::camera::pipewire
