// kest-pipewire's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::kest::camera::pipewire {

struct PipeWireOptions {
    std::uint32_t camera = 1;          // --camera: whose class and frame channel
    std::string name = "Kest Camera";  // the node's description: the camera's by default
    std::string libraryPath;           // empty: the library beside the program
    bool listFormats = false;
    std::string placeholder;          // --placeholder: set the camera's picture and exit
    bool placeholderDefault = false;  // --placeholder-default: back to the drawn one and exit
    bool help = false;
    bool version = false;
};

// False with `error` naming the option when the command line is not understood.
bool ParsePipeWireOptions(const std::vector<std::string>& arguments, PipeWireOptions& options,
                          std::string& error);
const char* PipeWireUsage();
// "kest-camera" for camera 1, as it always was; "kest-camera-N" for the others.
std::string NodeNameOf(std::uint32_t camera);

}  // namespace velmora::kest::camera::pipewire
