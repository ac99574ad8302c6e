/*
 * Loads the camera library with dlopen and fills the export table from its four entry points,
 * looked up by name. Loading succeeds only if all four are there; otherwise the library is closed
 * again and the failure names the first one missing. LibraryBesideHost supplies a default path
 * next to the running executable.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tools/kest_host/camera_library.h"

namespace velmora::kest::camera::host {
namespace {

template <class Function>
bool Resolve(void* module, const char* name, Function& function) {
    void* address = dlsym(module, name);
    if (address == nullptr)
        return false;
    function = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

std::string LibraryBesideHost() {
    char self[PATH_MAX];
    // readlink adds no terminator, so the returned length sets the end of the string.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "libKestCamera.so";
    std::string path(self, static_cast<std::size_t>(length));
    // "/opt/kest/host" becomes "/opt/kest/libKestCamera.so"; the + 1 keeps the slash.
    return path.substr(0, path.find_last_of('/') + 1) + "libKestCamera.so";
}

bool LoadCameraLibrary(const std::string& path, CameraExports& exports, HostFailure& failure) {
    // A bare name would send dlopen through the library search path instead of this file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        failure = {kExitLibrary, "cannot load the camera library \"" + path +
                                     "\": " + (reason != nullptr ? reason : "unknown error")};
        return false;
    }
    const char* missing = nullptr;
    if (!Resolve(module, "DllGetClassObject", exports.getClassObject))
        missing = "DllGetClassObject";
    else if (!Resolve(module, "DllCanUnloadNow", exports.canUnloadNow))
        missing = "DllCanUnloadNow";
    else if (!Resolve(module, "DllRegisterServer", exports.registerServer))
        missing = "DllRegisterServer";
    else if (!Resolve(module, "DllUnregisterServer", exports.unregisterServer))
        missing = "DllUnregisterServer";
    if (missing != nullptr) {
        // Pointers already stored in `exports` die with the module, so use them only after a true
        // result. On success the module stays open to keep them valid.
        dlclose(module);
        failure = {kExitLibrary,
                   "\"" + path + "\" is not a camera library: it does not export " + missing};
        return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::host
