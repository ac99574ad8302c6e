// kest-pipewire's command line.
#pragma once

#include <string>
#include <vector>

namespace velmora::kest::camera::pipewire {

inline constexpr const char* kDefaultCameraName = "Kest Camera";

struct PipeWireOptions {
    std::string name = kDefaultCameraName;  // the node's description, as apps list it
    std::string libraryPath;                // empty: the library beside the program
    bool listFormats = false;
    bool help = false;
    bool version = false;
};

// False with `error` naming the option when the command line is not understood.
bool ParsePipeWireOptions(const std::vector<std::string>& arguments, PipeWireOptions& options,
                          std::string& error);
const char* PipeWireUsage();

}  // namespace velmora::kest::camera::pipewire
