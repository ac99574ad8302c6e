#include "tests/black_box/camera_library.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velmora::kest::camera::testing {
namespace {

#ifdef _WIN32
// The build names the library by its host path; Wine shows the host's root as drive Z:.
std::wstring LoaderPath(const char* hostPath) {
    std::wstring path;
    if (hostPath[0] == '/')
        path = L"Z:";
    for (const char* c = hostPath; *c != '\0'; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}
#else
// The library stays mapped after dlclose. The portable platform layer is linked into it, so
// the samples it hands out are its own objects: unmapping it would pull their code from
// under a host that still holds them, where on Windows they are the platform's and outlive
// the library. Under the leak checker it also keeps fontconfig's and the sanitizer
// runtime's process-wide blocks, which only their own teardown frees, from being reported
// as leaks of the camera.
constexpr int kKeepMapped = RTLD_NODELETE;
#endif

}  // namespace

CameraLibrary::~CameraLibrary() {
    Unload();
}

bool CameraLibrary::Load() {
#ifdef _WIN32
    module_ = LoadLibraryW(LoaderPath(KEST_CAMERA_LIBRARY).c_str());
#else
    module_ = dlopen(KEST_CAMERA_LIBRARY, RTLD_NOW | RTLD_LOCAL | kKeepMapped);
#endif
    if (!module_)
        return false;
    DllGetClassObject = reinterpret_cast<GetClassObjectFunction>(Resolve("DllGetClassObject"));
    DllCanUnloadNow = reinterpret_cast<ServerFunction>(Resolve("DllCanUnloadNow"));
    DllRegisterServer = reinterpret_cast<ServerFunction>(Resolve("DllRegisterServer"));
    DllUnregisterServer = reinterpret_cast<ServerFunction>(Resolve("DllUnregisterServer"));
    return DllGetClassObject && DllCanUnloadNow && DllRegisterServer && DllUnregisterServer;
}

bool CameraLibrary::Unload() {
    if (!module_)
        return true;
    DllGetClassObject = nullptr;
    DllCanUnloadNow = nullptr;
    DllRegisterServer = nullptr;
    DllUnregisterServer = nullptr;
#ifdef _WIN32
    const bool unloaded = FreeLibrary(static_cast<HMODULE>(module_)) != FALSE;
#else
    const bool unloaded = dlclose(module_) == 0;
#endif
    module_ = nullptr;
    return unloaded;
}

void* CameraLibrary::Resolve(const char* name) const {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
#else
    return dlsym(module_, name);
#endif
}

}  // namespace velmora::kest::camera::testing
