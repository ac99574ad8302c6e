// The media buffer of every sample the stream hands out: one block of memory of a fixed
// length, as a memory buffer of the platform is, that goes back to the stream's pool at its
// last Release instead of being freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "com/module_lifetime.h"
#include "platform/api.h"

namespace velmora::kest::camera {

class SampleBufferPool;

class SampleBuffer final : public IMFMediaBuffer {
  public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMFMediaBuffer. The memory never moves, so a lock is only the way to reach it and may
    // nest; the current length is what the writer says is valid.
    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength,
                                   DWORD* pcbCurrentLength) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override;
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override;
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override;

    // The whole memory, for the stream to fill before it hands the buffer out.
    std::span<std::uint8_t> Bytes() const { return {memory, maxLength}; }

  private:
    friend class SampleBufferPool;

    // A buffer with one reference and no pool, or null when the memory cannot be had.
    static SampleBuffer* Create(DWORD length) noexcept;
    SampleBuffer(std::unique_ptr<std::uint8_t[]> block, std::uint8_t* memory, DWORD length);
    ~SampleBuffer() = default;

    ModuleObjectToken moduleToken;
    std::atomic<ULONG> refCount{1};
    // Counted while the buffer is out; null while the pool keeps it.
    SampleBufferPool* pool = nullptr;
    std::unique_ptr<std::uint8_t[]> block;
    std::uint8_t* const memory;
    const DWORD maxLength;
    std::atomic<DWORD> currentLength{0};
};

}  // namespace velmora::kest::camera
