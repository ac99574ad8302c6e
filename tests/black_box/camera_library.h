// The camera library as a third party meets it: a file loaded at run time, of which only
// the four exports are known.
#pragma once

#include "platform/api.h"

namespace velmora::kest::camera::testing {

class CameraLibrary {
  public:
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
    using ServerFunction = HRESULT(STDAPICALLTYPE*)();

    CameraLibrary() = default;
    CameraLibrary(const CameraLibrary&) = delete;
    CameraLibrary& operator=(const CameraLibrary&) = delete;
    ~CameraLibrary();

    // Loads the library built beside the tests and resolves its four exports. False when the
    // file does not load or an export is missing.
    bool Load();
    // False when the platform refuses to unload it.
    bool Unload();
    bool IsLoaded() const { return module_ != nullptr; }

    GetClassObjectFunction DllGetClassObject = nullptr;
    ServerFunction DllCanUnloadNow = nullptr;
    ServerFunction DllRegisterServer = nullptr;
    ServerFunction DllUnregisterServer = nullptr;

  private:
    void* Resolve(const char* name) const;

    void* module_ = nullptr;
};

}  // namespace velmora::kest::camera::testing
