#include "tools/kest_pipewire/remote_location.h"

#include <cstdlib>
#include <optional>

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

std::optional<SocketLocation> LocateSocket(const RemoteEnvironment& environment) {
    const auto given = [](const char* value) { return value != nullptr && *value != '\0'; };
    const std::string socket =
        given(environment.pipewireRemote) ? environment.pipewireRemote : "pipewire-0";
    if (socket.front() == '/')
        return SocketLocation{socket, "PIPEWIRE_REMOTE"};
    if (given(environment.pipewireRuntimeDir))
        return SocketLocation{
            std::string(environment.pipewireRuntimeDir) + "/" + socket,
            std::string("PIPEWIRE_RUNTIME_DIR=") + environment.pipewireRuntimeDir};
    if (given(environment.xdgRuntimeDir))
        return SocketLocation{std::string(environment.xdgRuntimeDir) + "/" + socket,
                              std::string("XDG_RUNTIME_DIR=") + environment.xdgRuntimeDir};
    return std::nullopt;
}

std::string ConnectFailureLine(const RemoteEnvironment& environment, const std::string& reason) {
    const std::optional<SocketLocation> location = LocateSocket(environment);
    if (!location) {
        const std::string socket =
            environment.pipewireRemote != nullptr && *environment.pipewireRemote != '\0'
                ? environment.pipewireRemote
                : "pipewire-0";
        return "cannot connect to PipeWire at the socket " + socket +
               ": XDG_RUNTIME_DIR is not set, so there is no folder to find it in";
    }
    return "cannot connect to PipeWire at " + location->path + " (" + location->foundThrough +
           "): " + reason + "; is PipeWire running in this session?";
}

}  // namespace velmora::kest::camera::pipewire
