// Sensor profiles: which media types a camera offers in which capture mode, as the Frame
// Server reads them from a source's MF_DEVICEMFT_SENSORPROFILE_COLLECTION.
#pragma once

#include "platform/portable/com.h"
#include "platform/portable/mf_media_type.h"

// A profile is named by its type together with an index, so several profiles can share one type
// GUID and still be told apart. The GUID takes 16 bytes and the two UINT32 fields 4 each, 24 in
// all; dropping Unused would change the layout.
struct SENSORPROFILEID {
    GUID Type;
    UINT32 Index;
    UINT32 Unused;
};

struct IMFSensorProfile : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProfileId(SENSORPROFILEID* pId) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddProfileFilter(UINT32 StreamId,
                                                       LPCWSTR wzFilterSetString) = 0;
    // The answer comes back in pfSupported, apart from the HRESULT, so a caller has to check that
    // the call succeeded before it reads the flag.
    virtual HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(UINT32 StreamId,
                                                           IMFMediaType* pMediaType,
                                                           BOOL* pfSupported) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddBlockedControl(LPCWSTR wzBlockedControl) = 0;
};

struct IMFSensorProfileCollection : public IUnknown {
    // Returns the count itself rather than an HRESULT, so an implementation has no way to report a
    // failure here.
    virtual DWORD STDMETHODCALLTYPE GetProfileCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProfile(DWORD Index, IMFSensorProfile** ppProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddProfile(IMFSensorProfile* pProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindProfile(SENSORPROFILEID* ProfileId,
                                                  IMFSensorProfile** ppProfile) = 0;
    // Both removals return void: a caller can't tell from the call whether a profile matched.
    virtual void STDMETHODCALLTYPE RemoveProfileByIndex(DWORD Index) = 0;
    virtual void STDMETHODCALLTYPE RemoveProfile(SENSORPROFILEID* ProfileId) = 0;
};

inline constexpr IID IID_IMFSensorProfile = {
    0x22f765d1, 0x8dab, 0x4107, {0x84, 0x6d, 0x56, 0xba, 0xf7, 0x22, 0x15, 0xe7}};
inline constexpr IID IID_IMFSensorProfileCollection = {
    0xc95ea55b, 0x0187, 0x48be, {0x93, 0x53, 0x8d, 0x25, 0x07, 0x66, 0x23, 0x51}};

extern "C" {
HRESULT MFCreateSensorProfile(REFGUID ProfileType, UINT32 ProfileIndex, LPCWSTR Constraints,
                              IMFSensorProfile** ppProfile);
HRESULT MFCreateSensorProfileCollection(IMFSensorProfileCollection** ppSensorProfile);
}
