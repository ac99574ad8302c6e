#include "tools/kest_pipewire/camera_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::kest::camera::pipewire {
namespace {

// The holder's process id as it wrote it; the text is only read, never trusted further.
std::string HolderOf(int descriptor) {
    char text[24] = {};
    const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
    std::string digits;
    for (ssize_t index = 0; index < got && text[index] >= '0' && text[index] <= '9'; ++index)
        digits.push_back(text[index]);
    return digits.empty() ? "another process" : "process " + digits;
}

}  // namespace

std::optional<std::string> ClaimPath(const RemoteEnvironment& environment,
                                     const std::string& nodeName) {
    const std::optional<SocketLocation> socket = LocateSocket(environment);
    if (!socket)
        return std::nullopt;
    return socket->path + "-" + nodeName + ".lock";
}

CameraClaim::~CameraClaim() {
    // The file stays: removing it would let a third process lock a new file of the same name
    // while a second still holds the old one.
    if (descriptor_ >= 0)
        close(descriptor_);
}

bool CameraClaim::Take(const std::string& path, std::uint32_t camera, const std::string& nodeName,
                       host::HostFailure& failure) {
    descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        failure = {host::kExitCallFailed,
                   "cannot open the camera's lock file " + path + ": " + std::strerror(errno)};
        return false;
    }
    if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            failure = {host::kExitCameraTaken,
                       "camera " + std::to_string(camera) + " is already served by " +
                           HolderOf(descriptor_) + " as the PipeWire node " + nodeName};
        } else {
            failure = {host::kExitCallFailed,
                       "cannot lock the camera's lock file " + path + ": " + std::strerror(error)};
        }
        close(descriptor_);
        descriptor_ = -1;
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(descriptor_, 0) != 0 ||
        pwrite(descriptor_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        failure = {host::kExitCallFailed,
                   "cannot write the camera's lock file " + path + ": " + std::strerror(errno)};
        return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::pipewire
