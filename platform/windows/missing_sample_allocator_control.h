// IMFSampleAllocatorControl and its usage values (Windows 10): how a source tells the
// pipeline who allocates its samples. MinGW-w64 10 lacks them; a newer SDK that declares
// them wins.
#pragma once

#ifndef __IMFSampleAllocatorControl_INTERFACE_DEFINED__
#define __IMFSampleAllocatorControl_INTERFACE_DEFINED__

enum MFSampleAllocatorUsage {
    MFSampleAllocatorUsage_UsesProvidedAllocator = 0,
    MFSampleAllocatorUsage_UsesCustomAllocator = 1,
    MFSampleAllocatorUsage_DoesNotAllocate = 2,
};

EXTERN_C const IID DECLSPEC_SELECTANY IID_IMFSampleAllocatorControl = {
    0xda62b958, 0x3a38, 0x4a97, {0xbd, 0x27, 0x14, 0x9c, 0x64, 0x0c, 0x07, 0x71}};

struct IMFSampleAllocatorControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID,
                                                          IUnknown* pAllocator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID,
                                                        DWORD* pdwInputStreamID,
                                                        MFSampleAllocatorUsage* peUsage) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IMFSampleAllocatorControl, 0xda62b958, 0x3a38, 0x4a97, 0xbd, 0x27, 0x14, 0x9c, 0x64,
                0x0c, 0x07, 0x71)
#endif

#endif
