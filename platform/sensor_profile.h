// The project's own sensor profiles and profile collection: what MFCreateSensorProfile and
// MFCreateSensorProfileCollection return on the portable target, and on Windows wherever
// mfsensorgroup.dll or its functions are missing.
#pragma once

#include "platform/api.h"

namespace velmora::kest::portable {

// Read-back of what a profile of this implementation holds, for tests: the filter strings
// are what the Frame Server is given, and IMFSensorProfile has no getter for them. Text
// comes back allocated with CoTaskMemAlloc.
struct ISensorProfileContents : public IUnknown {
    // MF_E_NOT_FOUND when `streamId` has no filter.
    virtual HRESULT STDMETHODCALLTYPE GetProfileFilter(UINT32 streamId, LPWSTR* filter) = 0;
    // S_FALSE and a null string when the profile was made without constraint text.
    virtual HRESULT STDMETHODCALLTYPE GetConstraints(LPWSTR* constraints) = 0;
    virtual DWORD STDMETHODCALLTYPE GetBlockedControlCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlockedControl(DWORD index, LPWSTR* control) = 0;
};

inline constexpr IID IID_ISensorProfileContents = {
    0x6b1f0c2e, 0x5a7d, 0x4c3b, {0x9e, 0x41, 0x2d, 0x8a, 0x7f, 0x13, 0xc6, 0x55}};

HRESULT CreateSensorProfile(REFGUID profileType, UINT32 profileIndex, LPCWSTR constraints,
                            IMFSensorProfile** profile);
HRESULT CreateSensorProfileCollection(IMFSensorProfileCollection** collection);

}  // namespace velmora::kest::portable
