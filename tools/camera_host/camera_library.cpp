/*
 * Opens the camera library through the functions of camera_module.h and fills a table of its four
 * entry points, which the rest of the host calls. LoadCameraLibrary must succeed before
 * AskToUnload is used, since that calls through the table.
 */
#include "tools/camera_host/camera_library.h"

#include <chrono>
#include <thread>

namespace velmora::kest::camera::host {
namespace {

// The function type is deduced from the field passed in, so the cast always matches the field's
// signature. A missing export leaves the field as it was.
template <class Function>
bool Resolve(void* module, const char* name, Function& function) {
    void* address = FindCameraExport(module, name);
    if (address == nullptr)
        return false;
    function = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

bool LoadCameraLibrary(const std::string& path, CameraExports& exports, HostFailure& failure) {
    std::string reason;
    void* module = OpenCameraModule(path, reason);
    if (module == nullptr) {
        failure = {kExitLibrary, "cannot load the camera library \"" + path + "\": " + reason};
        return false;
    }
    // The chain stops at the first gap: if DllRegisterServer is absent, it is the name reported
    // and DllUnregisterServer is not looked up.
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
        // Fields resolved before the gap now point into a closed module, so the table must not be
        // used after false.
        CloseCameraModule(module);
        failure = {kExitLibrary,
                   "\"" + path + "\" is not a camera library: it does not export " + missing};
        return false;
    }
    return true;
}

HRESULT AskToUnload(const CameraExports& exports) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    HRESULT answer = exports.canUnloadNow();
    // Only S_FALSE is asked again. S_OK or an error code returns at once, and S_FALSE is still the
    // answer if the deadline passes.
    while (answer == S_FALSE && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answer = exports.canUnloadNow();
    }
    return answer;
}

}  // namespace velmora::kest::camera::host
