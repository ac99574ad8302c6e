// Two-dimensional media buffers: a picture's planes at a pitch of the buffer's choosing,
// reachable row by row (Lock2D) or as one packed picture (IMFMediaBuffer::Lock).
#pragma once

#include "platform/portable/mf_buffer.h"

// Read and Write are separate bits and ReadWrite is both: 0x1 | 0x2 = 0x3, the same value as the
// mask. ForceDWORD is not a mode; it only makes the enum's range cover 32 bits.
enum MF2DBuffer_LockFlags : int {
    MF2DBuffer_LockFlags_LockTypeMask = 0x1 | 0x2 | 0x3,
    MF2DBuffer_LockFlags_Read = 0x1,
    MF2DBuffer_LockFlags_Write = 0x2,
    MF2DBuffer_LockFlags_ReadWrite = 0x3,
    MF2DBuffer_LockFlags_ForceDWORD = 0x7fffffff,
};

// As in any COM interface, the order of the methods fixes their vtable slots, so they must not be
// reordered. A negative pitch means that the next row lies at a lower address.
struct IMF2DBuffer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Lock2D(BYTE** ppbScanline0, LONG* plPitch) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock2D() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScanline0AndPitch(BYTE** pbScanline0, LONG* plPitch) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsContiguousFormat(BOOL* pfIsContiguous) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* pcbLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContiguousCopyTo(BYTE* pbDestBuffer, DWORD cbDestBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContiguousCopyFrom(const BYTE* pbSrcBuffer,
                                                         DWORD cbSrcBuffer) = 0;
};

// Extends IMF2DBuffer by single inheritance, so one object pointer serves both interface IDs.
struct IMF2DBuffer2 : public IMF2DBuffer {
    virtual HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags lockFlags,
                                                 BYTE** ppbScanline0, LONG* plPitch,
                                                 BYTE** ppbBufferStart, DWORD* pcbBufferLength) = 0;
    // The destination supplies its own pitch through Lock2DSize, so the two buffers need not be
    // laid out alike.
    virtual HRESULT STDMETHODCALLTYPE Copy2DTo(IMF2DBuffer2* pDestBuffer) = 0;
};

inline constexpr IID IID_IMF2DBuffer = {
    0x7dc9d5f9, 0x9ed9, 0x44ec, {0x9b, 0xbf, 0x06, 0x00, 0xbb, 0x58, 0x9f, 0xbb}};
inline constexpr IID IID_IMF2DBuffer2 = {
    0x33ae5ea6, 0x4316, 0x436f, {0x8d, 0xdd, 0xd7, 0x3d, 0x22, 0xf8, 0x29, 0xec}};

// The two 32-bit RGB layouts of Direct3D's format numbers, as 2D buffers name them.
constexpr DWORD D3DFMT_A8R8G8B8 = 21;
// Small numbers rather than character codes, yet passed in the same `dwFourCC` parameter as NV12
// and YUY2.
constexpr DWORD D3DFMT_X8R8G8B8 = 22;

extern "C" {
// Returns the buffer as IMFMediaBuffer; the row-wise interfaces are reached from it through
// QueryInterface.
HRESULT MFCreate2DMediaBuffer(DWORD dwWidth, DWORD dwHeight, DWORD dwFourCC, BOOL fBottomUp,
                              IMFMediaBuffer** ppBuffer);
}
