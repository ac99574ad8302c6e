/*
 * Makes and counts the media buffers. Create hands over a buffer with one reference, and the
 * IMFMediaBuffer calls only report or set lengths around memory that stays put. The last Release
 * goes to the pool if one is set, which may keep the object for a later Take, and otherwise
 * destroys it.
 */
#include "pipeline/sample_buffer.h"

#include <cstddef>
#include <new>
#include <utility>

#include "pipeline/sample_buffer_pool.h"

namespace velmora::kest::camera {

namespace {

// A cache line: whole-vector stores reach every row of a picture.
constexpr std::size_t kAlignment = 64;

}  // namespace

SampleBuffer* SampleBuffer::Create(DWORD length) noexcept {
    // The extra 64 bytes leave room to move the start up to an aligned address: a remainder of 16
    // skips 48 bytes, and the outer modulo turns a remainder of 0 into a skip of 0, not 64.
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow)
                                              std::uint8_t[std::size_t{length} + kAlignment]);
    if (!block)
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(block.get());
    std::uint8_t* memory = block.get() + (kAlignment - address % kAlignment) % kAlignment;
    return new (std::nothrow) SampleBuffer(std::move(block), memory, length);
}

// Moving the unique_ptr leaves the array in place, so memory still points into it.
SampleBuffer::SampleBuffer(std::unique_ptr<std::uint8_t[]> block, std::uint8_t* memory,
                           DWORD length)
    : block(std::move(block)), memory(memory), maxLength(length) {}

HRESULT SampleBuffer::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFMediaBuffer)) {
        *ppv = static_cast<IMFMediaBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG SampleBuffer::AddRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG SampleBuffer::Release() {
    const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        if (pool)
            pool->GiveBack(this);
        else
            delete this;
    }
    // Returned from the local copy, since the object may already be deleted or taken again by
    // another thread.
    return count;
}

HRESULT SampleBuffer::Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) {
    if (!ppbBuffer)
        return E_POINTER;
    *ppbBuffer = memory;
    if (pcbMaxLength)
        *pcbMaxLength = maxLength;
    if (pcbCurrentLength)
        *pcbCurrentLength = currentLength.load(std::memory_order_acquire);
    return S_OK;
}

HRESULT SampleBuffer::Unlock() {
    return S_OK;
}

HRESULT SampleBuffer::GetCurrentLength(DWORD* pcbCurrentLength) {
    if (!pcbCurrentLength)
        return E_POINTER;
    *pcbCurrentLength = currentLength.load(std::memory_order_acquire);
    return S_OK;
}

HRESULT SampleBuffer::SetCurrentLength(DWORD cbCurrentLength) {
    // A refused length leaves the previous one in force.
    if (cbCurrentLength > maxLength)
        return E_INVALIDARG;
    currentLength.store(cbCurrentLength, std::memory_order_release);
    return S_OK;
}

HRESULT SampleBuffer::GetMaxLength(DWORD* pcbMaxLength) {
    if (!pcbMaxLength)
        return E_POINTER;
    *pcbMaxLength = maxLength;
    return S_OK;
}

}  // namespace velmora::kest::camera
