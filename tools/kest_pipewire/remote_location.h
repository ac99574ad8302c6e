// Where a PipeWire client looks for the daemon's socket, told in the line a user reads when
// nothing answers there.
#pragma once

#include <optional>
#include <string>

namespace velmora::kest::camera::pipewire {

// The environment's values; null for an unset variable.
struct RemoteEnvironment {
    const char* pipewireRemote = nullptr;      // PIPEWIRE_REMOTE
    const char* pipewireRuntimeDir = nullptr;  // PIPEWIRE_RUNTIME_DIR
    const char* xdgRuntimeDir = nullptr;       // XDG_RUNTIME_DIR
};

RemoteEnvironment CurrentRemoteEnvironment();

// The socket's path and the variable that gave its folder ("XDG_RUNTIME_DIR=/run/user/1000");
// none when no variable gives a folder.
struct SocketLocation {
    std::string path;
    std::string foundThrough;
};
std::optional<SocketLocation> LocateSocket(const RemoteEnvironment& environment);

// "cannot connect to PipeWire at /run/user/1000/pipewire-0 (XDG_RUNTIME_DIR=/run/user/1000):
// No such file or directory"
std::string ConnectFailureLine(const RemoteEnvironment& environment, const std::string& reason);

}  // namespace velmora::kest::camera::pipewire
