/*
 * Exports the two C entry points that make sensor profiles and their collections. Each checks and
 * clears the out pointer, gives fault injection a chance to fail the call, then forwards to the
 * portable creator and returns its result unchanged.
 */
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_sensor.h"
#include "platform/sensor_profile.h"

extern "C" HRESULT MFCreateSensorProfile(REFGUID ProfileType, UINT32 ProfileIndex,
                                         LPCWSTR Constraints, IMFSensorProfile** ppProfile) {
    if (ppProfile == nullptr)
        return E_POINTER;
    *ppProfile = nullptr;
    // Comes after the clearing, so an injected failure leaves the caller with null, not a stale
    // pointer.
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateSensorProfile"); FAILED(hr))
        return hr;
    return velmora::kest::portable::CreateSensorProfile(ProfileType, ProfileIndex, Constraints,
                                                        ppProfile);
}

extern "C" HRESULT MFCreateSensorProfileCollection(IMFSensorProfileCollection** ppSensorProfile) {
    if (ppSensorProfile == nullptr)
        return E_POINTER;
    *ppSensorProfile = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateSensorProfileCollection");
        FAILED(hr))
        return hr;
    return velmora::kest::portable::CreateSensorProfileCollection(ppSensorProfile);
}
