/*
 * Builds the message for a failed PipeWire connection from three environment variables, naming
 * both the socket path and the variable that decided it.
 */
#include "tools/kest_pipewire/remote_location.h"

#include <cstdlib>

namespace velmora::kest::camera::pipewire {

RemoteEnvironment CurrentRemoteEnvironment() {
    RemoteEnvironment environment;
    // These pointers refer to the process environment itself, so a later setenv or putenv may
    // invalidate them.
    environment.pipewireRemote = std::getenv("PIPEWIRE_REMOTE");
    environment.pipewireRuntimeDir = std::getenv("PIPEWIRE_RUNTIME_DIR");
    environment.xdgRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    return environment;
}

std::string ConnectFailureLine(const RemoteEnvironment& environment, const std::string& reason) {
    // An empty variable counts as unset; this also keeps socket non-empty for the front() call
    // below.
    const auto given = [](const char* value) { return value != nullptr && *value != '\0'; };
    const std::string socket =
        given(environment.pipewireRemote) ? environment.pipewireRemote : "pipewire-0";
    std::string line = "cannot connect to PipeWire at ";
    // An absolute socket name needs no folder, so both runtime folders are ignored for it.
    if (socket.front() == '/') {
        line += socket + " (PIPEWIRE_REMOTE)";
    } else if (given(environment.pipewireRuntimeDir)) {
        line += std::string(environment.pipewireRuntimeDir) + "/" + socket +
                " (PIPEWIRE_RUNTIME_DIR=" + environment.pipewireRuntimeDir + ")";
    } else if (given(environment.xdgRuntimeDir)) {
        line += std::string(environment.xdgRuntimeDir) + "/" + socket +
                " (XDG_RUNTIME_DIR=" + environment.xdgRuntimeDir + ")";
    } else {
        // With no folder there is no path to report on, so reason is left out.
        line += "the socket " + socket + ": XDG_RUNTIME_DIR is not set, so there is no " +
                "folder to find it in";
        return line;
    }
    return line + ": " + reason + "; is PipeWire running in this session?";
}

}  // namespace velmora::kest::camera::pipewire
