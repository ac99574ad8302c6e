// MFCreateSensorProfile and MFCreateSensorProfileCollection of mfsensorgroup.dll, bound at
// first use. The library is looked for in the system directory only, so a planted copy
// beside the host cannot be loaded into the Frame Server; where the library or either
// function is missing, the project's own implementation answers.
#include "platform/api.h"
#include "platform/sensor_profile.h"

namespace {

using CreateProfileFunction = HRESULT(WINAPI*)(REFGUID, UINT32, LPCWSTR, IMFSensorProfile**);
using CreateCollectionFunction = HRESULT(WINAPI*)(IMFSensorProfileCollection**);

struct SensorFunctions {
    CreateProfileFunction createProfile = nullptr;
    CreateCollectionFunction createCollection = nullptr;
};

template <class Function>
Function Lookup(HMODULE module, const char* name) {
    // Through the generic function type, the one cast GCC accepts without a warning.
    using Generic = void (*)();
    return reinterpret_cast<Function>(reinterpret_cast<Generic>(GetProcAddress(module, name)));
}

SensorFunctions Bind() {
    SensorFunctions functions;
    // Never freed: profiles made by the library run its code for as long as they live.
    HMODULE module = LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return functions;
    functions.createProfile = Lookup<CreateProfileFunction>(module, "MFCreateSensorProfile");
    functions.createCollection =
        Lookup<CreateCollectionFunction>(module, "MFCreateSensorProfileCollection");
    return functions;
}

const SensorFunctions& Bound() {
    static const SensorFunctions functions = Bind();
    return functions;
}

}  // namespace

STDAPI MFCreateSensorProfile(REFGUID ProfileType, UINT32 ProfileIndex, LPCWSTR Constraints,
                             IMFSensorProfile** ppProfile) {
    if (CreateProfileFunction create = Bound().createProfile)
        return create(ProfileType, ProfileIndex, Constraints, ppProfile);
    return velmora::kest::portable::CreateSensorProfile(ProfileType, ProfileIndex, Constraints,
                                                        ppProfile);
}

STDAPI MFCreateSensorProfileCollection(IMFSensorProfileCollection** ppSensorProfile) {
    if (CreateCollectionFunction create = Bound().createCollection)
        return create(ppSensorProfile);
    return velmora::kest::portable::CreateSensorProfileCollection(ppSensorProfile);
}
