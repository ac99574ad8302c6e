/*
 * Wraps dlopen, dlsym and dlclose behind the host's module functions and finds the default library
 * through /proc/self/exe.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tools/camera_host/camera_module.h"

namespace velmora::kest::camera::host {

void* OpenCameraModule(const std::string& path, std::string& reason) {
    // A bare name would send dlopen through the library search path instead of this file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here, where a reason can be given, and not at a
    // later call.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : "unknown error";
    }
    return module;
}

void* FindCameraExport(void* module, const char* name) {
    return dlsym(module, name);
}

void CloseCameraModule(void* module) {
    dlclose(module);
}

std::string LibraryBesideHost() {
    char self[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "libKestCamera.so";
    std::string path(self, static_cast<std::size_t>(length));
    // For "/opt/kest/host" the last slash is at 9, so the first 10 characters, "/opt/kest/", are
    // kept.
    return path.substr(0, path.find_last_of('/') + 1) + "libKestCamera.so";
}

}  // namespace velmora::kest::camera::host
