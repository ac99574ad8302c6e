// COM basics: IUnknown, IClassFactory and the task allocator.
#pragma once

#include "platform/portable/win32_types.h"

// Callers reach these methods through vtable slots, so their order is part of the binary interface
// and must stay as it is.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

// Its own methods take the slots after the three inherited ones.
struct IClassFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                     void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

// Being inline, the constant has one definition however many sources include this header.
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

extern "C" {
void* CoTaskMemAlloc(SIZE_T cb);
// Takes back memory from CoTaskMemAlloc only; LocalFree belongs to a different allocator.
void CoTaskMemFree(void* pv);
HLOCAL LocalFree(HLOCAL hMem);
}
