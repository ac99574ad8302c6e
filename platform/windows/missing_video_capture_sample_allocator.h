// IMFVideoCaptureSampleAllocator (Windows 10): the allocator a capture pipeline may hand a
// source. MinGW-w64 10 lacks it; a newer SDK that declares it wins.
#pragma once

#ifndef __IMFVideoCaptureSampleAllocator_INTERFACE_DEFINED__
#define __IMFVideoCaptureSampleAllocator_INTERFACE_DEFINED__

EXTERN_C const IID DECLSPEC_SELECTANY IID_IMFVideoCaptureSampleAllocator = {
    0x725b77c7, 0xca9f, 0x4fe5, {0x9d, 0x72, 0x99, 0x46, 0xbf, 0x9b, 0x3c, 0x70}};

struct IMFVideoCaptureSampleAllocator : public IMFVideoSampleAllocator {
    virtual HRESULT STDMETHODCALLTYPE InitializeCaptureSampleAllocator(
        DWORD cbSampleSize, DWORD cbCaptureMetadataSize, DWORD cbAlignment, DWORD cMinimumSamples,
        IMFAttributes* pAttributes, IMFMediaType* pMediaType) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IMFVideoCaptureSampleAllocator, 0x725b77c7, 0xca9f, 0x4fe5, 0x9d, 0x72, 0x99, 0x46,
                0xbf, 0x9b, 0x3c, 0x70)
#endif

#endif
