// Video sample allocators: pools of system-memory samples, each with one 2D buffer of the
// pool's media type, that come back into the pool when their last holder lets them go.
#pragma once

#include "platform/portable/com.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/mf_media_type.h"
#include "platform/portable/mf_sample.h"

struct IMFVideoSampleAllocator : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetDirectXManager(IUnknown* pManager) = 0;
    virtual HRESULT STDMETHODCALLTYPE UninitializeSampleAllocator() = 0;
    virtual HRESULT STDMETHODCALLTYPE InitializeSampleAllocator(DWORD cRequestedFrames,
                                                                IMFMediaType* pMediaType) = 0;
    virtual HRESULT STDMETHODCALLTYPE AllocateSample(IMFSample** ppSample) = 0;
};

struct IMFVideoSampleAllocatorEx : public IMFVideoSampleAllocator {
    virtual HRESULT STDMETHODCALLTYPE InitializeSampleAllocatorEx(DWORD cInitialSamples,
                                                                  DWORD cMaximumSamples,
                                                                  IMFAttributes* pAttributes,
                                                                  IMFMediaType* pMediaType) = 0;
};

// Told each time a sample comes back into the pool.
struct IMFVideoSampleAllocatorNotify : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE NotifyRelease() = 0;
};

struct IMFVideoSampleAllocatorCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCallback(IMFVideoSampleAllocatorNotify* pNotify) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFreeSampleCount(LONG* plSamples) = 0;
};

// The allocator a capture pipeline hands a source; the sizes are for buffers that are not
// pictures of the type, which this layer does not make.
struct IMFVideoCaptureSampleAllocator : public IMFVideoSampleAllocator {
    virtual HRESULT STDMETHODCALLTYPE InitializeCaptureSampleAllocator(
        DWORD cbSampleSize, DWORD cbCaptureMetadataSize, DWORD cbAlignment, DWORD cMinimumSamples,
        IMFAttributes* pAttributes, IMFMediaType* pMediaType) = 0;
};

inline constexpr IID IID_IMFVideoSampleAllocator = {
    0x86cbc910, 0xe533, 0x4751, {0x8e, 0x3b, 0xf1, 0x9b, 0x5b, 0x80, 0x6a, 0x03}};
inline constexpr IID IID_IMFVideoSampleAllocatorEx = {
    0x545b3a48, 0x3283, 0x4f62, {0x86, 0x6f, 0xa6, 0x2d, 0x8f, 0x59, 0x8f, 0x9f}};
inline constexpr IID IID_IMFVideoSampleAllocatorNotify = {
    0xa792cdbe, 0xc374, 0x4e89, {0x83, 0x35, 0x27, 0x8e, 0x7b, 0x99, 0x56, 0xa4}};
inline constexpr IID IID_IMFVideoSampleAllocatorCallback = {
    0x992388b4, 0x3372, 0x4f67, {0x8b, 0x6f, 0xc8, 0x4c, 0x07, 0x1f, 0x47, 0x51}};
inline constexpr IID IID_IMFVideoCaptureSampleAllocator = {
    0x725b77c7, 0xca9f, 0x4fe5, {0x9d, 0x72, 0x99, 0x46, 0xbf, 0x9b, 0x3c, 0x70}};

extern "C" {
HRESULT MFCreateVideoSampleAllocatorEx(REFIID riid, void** ppSampleAllocator);
}
