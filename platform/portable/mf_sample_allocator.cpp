#include "platform/portable/mf_sample_allocator.h"

#include "platform/portable/fault_injection.h"

extern "C" HRESULT MFCreateVideoSampleAllocatorEx(REFIID riid, void** ppSampleAllocator) {
    (void)riid;
    if (!ppSampleAllocator)
        return E_POINTER;
    *ppSampleAllocator = nullptr;
    return E_NOTIMPL;
}
