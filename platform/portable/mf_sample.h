// Media samples: timed lists of media buffers that carry attributes of their own.
#pragma once

#include "platform/portable/mf_async.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/mf_buffer.h"

// The order of the virtual methods fixes the vtable layout, so code built against this header must
// be rebuilt when it changes.
struct IMFSample : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD* pdwSampleFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD dwSampleFlags) = 0;
    // Times and durations count units of 100 nanoseconds: 333333 is about 33.3 ms, one frame at 30
    // frames per second.
    virtual HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* phnsSampleTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG hnsSampleTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* phnsSampleDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG hnsSampleDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* pdwBufferCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex,
                                                       IMFMediaBuffer** ppBuffer) = 0;
    // Replaces several buffers by one, so indexes and buffer pointers obtained earlier no longer
    // describe the sample.
    virtual HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** ppBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* pBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD dwIndex) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* pcbTotalLength) = 0;
    // Unlike the call that joins the buffers, leaves the sample's own list as it is.
    virtual HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer* pBuffer) = 0;
};

inline constexpr IID IID_IMFSample = {
    0xc40a00f2, 0xb93a, 0x4d80, {0xae, 0x8c, 0x5a, 0x1c, 0x63, 0x4f, 0x58, 0xe4}};

extern "C" {
// On success the caller must release the sample.
HRESULT MFCreateSample(IMFSample** ppIMFSample);
}
