// MFCreateTrackedSample of mfplat.dll, bound at first use from the copy of mfplat.dll that
// the process has loaded for the camera's other imports. Where it is missing the call
// answers E_NOTIMPL, which fails the request that asked for a sample, as any failure to
// make one does.
#include "platform/api.h"

namespace {

using CreateTrackedSampleFunction = HRESULT(WINAPI*)(IMFTrackedSample**);

CreateTrackedSampleFunction Bind() {
    HMODULE module = GetModuleHandleW(L"mfplat.dll");
    if (module == nullptr)
        return nullptr;
    // Through the generic function type, the one cast GCC accepts without a warning.
    using Generic = void (*)();
    return reinterpret_cast<CreateTrackedSampleFunction>(
        reinterpret_cast<Generic>(GetProcAddress(module, "MFCreateTrackedSample")));
}

}  // namespace

STDAPI MFCreateTrackedSample(IMFTrackedSample** ppMFSample) {
    static const CreateTrackedSampleFunction create = Bind();
    if (!ppMFSample)
        return E_POINTER;
    *ppMFSample = nullptr;
    return create ? create(ppMFSample) : E_NOTIMPL;
}
