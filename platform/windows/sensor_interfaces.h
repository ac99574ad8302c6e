// The sensor-profile interfaces and functions of mfsensorgroup.dll, which MinGW-w64 10's
// mfidl.h lacks. A newer SDK's mfidl.h defines the interface guard and brings its own.
#pragma once

#ifndef __IMFSensorProfile_INTERFACE_DEFINED__
#define __IMFSensorProfile_INTERFACE_DEFINED__

// Crosses the library boundary by pointer, so the order and size of the fields are part of the
// binary interface.
struct SENSORPROFILEID {
    GUID Type;
    UINT32 Index;
    // Keeps the structure at 24 bytes. Without it the size would be 20, as nothing here needs more
    // than 4-byte alignment.
    UINT32 Unused;
};

// Calls go by position in the virtual table, after the three IUnknown methods, so a method must
// not be moved, inserted or dropped: the object may come from mfsensorgroup.dll.
MIDL_INTERFACE("22F765D1-8DAB-4107-846D-56BAF72215E7")
IMFSensorProfile : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProfileId(SENSORPROFILEID * pId) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddProfileFilter(UINT32 StreamId,
                                                       LPCWSTR wzFilterSetString) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(
        UINT32 StreamId, IMFMediaType * pMediaType, BOOL * pfSupported) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddBlockedControl(LPCWSTR wzBlockedControl) = 0;
};

// The same identifier as in MIDL_INTERFACE above. The two must stay equal, or __uuidof and this
// constant would ask for different interfaces.
EXTERN_C const IID DECLSPEC_SELECTANY IID_IMFSensorProfile = {
    0x22f765d1, 0x8dab, 0x4107, {0x84, 0x6d, 0x56, 0xba, 0xf7, 0x22, 0x15, 0xe7}};

#endif

#ifndef __IMFSensorProfileCollection_INTERFACE_DEFINED__
#define __IMFSensorProfileCollection_INTERFACE_DEFINED__

// The slot order is fixed here too. The count is a plain DWORD and the removals return void, so
// none of them can report a failure.
MIDL_INTERFACE("C95EA55B-0187-48BE-9353-8D2507662351")
IMFSensorProfileCollection : public IUnknown {
    virtual DWORD STDMETHODCALLTYPE GetProfileCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProfile(DWORD Index, IMFSensorProfile * *ppProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddProfile(IMFSensorProfile * pProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindProfile(SENSORPROFILEID * ProfileId,
                                                  IMFSensorProfile * *ppProfile) = 0;
    virtual void STDMETHODCALLTYPE RemoveProfileByIndex(DWORD Index) = 0;
    virtual void STDMETHODCALLTYPE RemoveProfile(SENSORPROFILEID * ProfileId) = 0;
};

EXTERN_C const IID DECLSPEC_SELECTANY IID_IMFSensorProfileCollection = {
    0xc95ea55b, 0x0187, 0x48be, {0x93, 0x53, 0x8d, 0x25, 0x07, 0x66, 0x23, 0x51}};

// Defined in this library: they bind mfsensorgroup.dll at first use (sensor_functions.cpp).
STDAPI MFCreateSensorProfile(REFGUID ProfileType, UINT32 ProfileIndex, LPCWSTR Constraints,
                             IMFSensorProfile** ppProfile);
// Must match the function type that sensor_functions.cpp casts the export to.
STDAPI MFCreateSensorProfileCollection(IMFSensorProfileCollection** ppSensorProfile);

#endif
