// The virtual-camera API of mfsensorgroup.dll (Windows 11, build 22000 and later), which
// the MinGW headers lack. Only the slot order matters to callers of the later methods.
#pragma once

#include <devpropdef.h>
#include <mfidl.h>
#include <windows.h>

#ifndef __IMFVirtualCamera_INTERFACE_DEFINED__
#define __IMFVirtualCamera_INTERFACE_DEFINED__

// The enumerations stand inside the interface guard, so a header that has already defined the
// guard must supply them as well; the function type at the end uses their names from either
// source.
enum MFVirtualCameraType { MFVirtualCameraType_SoftwareCameraSource = 0 };
// The values are passed as plain integers through a pointer found at run time, where no compiler
// compares them with the library's own. They are written out so that reordering the names cannot
// change what is sent.
enum MFVirtualCameraLifetime {
    MFVirtualCameraLifetime_Session = 0,
    MFVirtualCameraLifetime_System = 1,
};
// A separate argument from the lifetime. Both are unscoped enumerations with the values 0 and 1,
// but C++ does not convert one to the other, so swapped arguments fail to compile.
enum MFVirtualCameraAccess {
    MFVirtualCameraAccess_CurrentUser = 0,
    MFVirtualCameraAccess_AllUsers = 1,
};

// Declaring the name is enough, since the two sync methods use it only behind pointers. Those
// methods must stay although the type is incomplete: without them Shutdown would move up two
// slots, and a call to it would reach CreateSyncEvent.
struct IMFCameraSyncObject;

// {1C08A864-EF6C-4C75-AF59-5F2D68DA9563}
MIDL_INTERFACE("1C08A864-EF6C-4C75-AF59-5F2D68DA9563")
IMFVirtualCamera : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE AddDeviceSourceInfo(LPCWSTR DeviceSourceInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddProperty(const DEVPROPKEY* pKey, DEVPROPTYPE Type,
                                                  const BYTE* pbData, ULONG cbData) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddRegistryEntry(LPCWSTR EntryName, LPCWSTR SubkeyPath,
                                                       DWORD dwRegType, const BYTE* pbData,
                                                       ULONG cbData) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start(IMFAsyncCallback * pCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource * *ppMediaSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendCameraProperty(
        REFGUID propertySet, ULONG propertyId, ULONG propertyFlags, void* propertyPayload,
        ULONG propertyPayloadLength, void* data, ULONG dataLength, ULONG* dataWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSyncEvent(REFGUID kseventSet, ULONG kseventId,
                                                      ULONG kseventFlags, HANDLE eventHandle,
                                                      IMFCameraSyncObject * *cameraSyncObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSyncSemaphore(
        REFGUID kseventSet, ULONG kseventId, ULONG kseventFlags, HANDLE semaphoreHandle,
        LONG semaphoreAdjustment, IMFCameraSyncObject * *cameraSyncObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

#endif

// MFCreateVirtualCamera, as exported (standard call, undecorated).
using MFCreateVirtualCameraFunction = HRESULT(STDAPICALLTYPE*)(
    MFVirtualCameraType type, MFVirtualCameraLifetime lifetime, MFVirtualCameraAccess access,
    LPCWSTR friendlyName, LPCWSTR sourceId, const GUID* categories, ULONG categoryCount,
    IMFVirtualCamera** virtualCamera);
