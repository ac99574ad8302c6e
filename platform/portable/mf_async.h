// Asynchronous calls of Media Foundation: the callback a caller hands in and the result
// object it gets back.
#pragma once

#include "platform/portable/com.h"

// Carries the outcome of one operation between the side that completes it and the side that ends
// it.
struct IMFAsyncResult : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetState(IUnknown** ppunkState) = 0;
    // The return value is the stored status of the operation, so a failure code here does not mean
    // that the call itself failed.
    virtual HRESULT STDMETHODCALLTYPE GetStatus() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObject(IUnknown** ppObject) = 0;
    // Gives a borrowed pointer: the caller must not release it, and must hold the result for as
    // long as it uses the state.
    virtual IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() = 0;
};

// Implemented by the caller; Invoke receives the result object for the finished operation.
struct IMFAsyncCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParameters(DWORD* pdwFlags, DWORD* pdwQueue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* pAsyncResult) = 0;
};

inline constexpr IID IID_IMFAsyncResult = {
    0xac6b7889, 0x0740, 0x4d51, {0x86, 0x19, 0x90, 0x59, 0x94, 0xa5, 0x5c, 0xc6}};
inline constexpr IID IID_IMFAsyncCallback = {
    0xa27003cf, 0x2354, 0x4f2a, {0x8d, 0x6a, 0xab, 0x7c, 0xff, 0x15, 0x43, 0x7e}};

// These flags are single bits and can be combined, whereas the queue identifiers below are plain
// numbers of which one is chosen.
constexpr DWORD MFASYNC_FAST_IO_PROCESSING_CALLBACK = 0x00000001;
constexpr DWORD MFASYNC_SIGNAL_CALLBACK = 0x00000002;
constexpr DWORD MFASYNC_BLOCKING_CALLBACK = 0x00000004;
constexpr DWORD MFASYNC_REPLY_CALLBACK = 0x00000008;
constexpr DWORD MFASYNC_LOCALIZE_REMOTE_CALLBACK = 0x00000010;

constexpr DWORD MFASYNC_CALLBACK_QUEUE_UNDEFINED = 0x00000000;
constexpr DWORD MFASYNC_CALLBACK_QUEUE_STANDARD = 0x00000001;
constexpr DWORD MFASYNC_CALLBACK_QUEUE_RT = 0x00000002;
constexpr DWORD MFASYNC_CALLBACK_QUEUE_IO = 0x00000003;
constexpr DWORD MFASYNC_CALLBACK_QUEUE_TIMER = 0x00000004;
constexpr DWORD MFASYNC_CALLBACK_QUEUE_MULTITHREADED = 0x00000005;
constexpr DWORD MFASYNC_CALLBACK_QUEUE_LONG_FUNCTION = 0x00000007;
