#include <atomic>
#include <new>

#include "platform/com_object.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/large_block.h"
#include "platform/portable/mf_buffer.h"

namespace velmora::kest::portable {
namespace {

// System memory of a fixed maximum length. Its address never changes, so a lock is only a
// way to reach it and may nest; the current length is what the writer says is valid.
class MemoryBuffer final
    : public ComObject<MemoryBuffer, Implements<IMFMediaBuffer, IID_IUnknown, IID_IMFMediaBuffer>> {
  public:
    // Takes ownership of `memory`, which holds `maxLength` bytes.
    MemoryBuffer(BYTE* memory, DWORD maxLength) : memory_(memory), maxLength_(maxLength) {}

    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength,
                                   DWORD* pcbCurrentLength) override {
        if (!ppbBuffer)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaBuffer::Lock"); FAILED(hr))
            return hr;
        *ppbBuffer = memory_;
        if (pcbMaxLength)
            *pcbMaxLength = maxLength_;
        if (pcbCurrentLength)
            *pcbCurrentLength = currentLength_.load(std::memory_order_acquire);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override {
        if (!pcbCurrentLength)
            return E_POINTER;
        *pcbCurrentLength = currentLength_.load(std::memory_order_acquire);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override {
        if (HRESULT hr = InjectedFault("IMFMediaBuffer::SetCurrentLength"); FAILED(hr))
            return hr;
        if (cbCurrentLength > maxLength_)
            return E_INVALIDARG;
        currentLength_.store(cbCurrentLength, std::memory_order_release);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override {
        if (!pcbMaxLength)
            return E_POINTER;
        *pcbMaxLength = maxLength_;
        return S_OK;
    }

  private:
    friend ComObject;
    ~MemoryBuffer() { FreeBlock(memory_, maxLength_); }

    BYTE* const memory_;
    const DWORD maxLength_;
    std::atomic<DWORD> currentLength_{0};
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateMemoryBuffer"); FAILED(hr))
        return hr;
    // Zeroed, so that no stale heap bytes reach a reader that trusts a current length the
    // writer never filled; aligned to 16 bytes, as the platform's memory buffers are.
    auto* memory = static_cast<BYTE*>(velmora::kest::portable::AllocateBlock(cbMaxLength));
    if (!memory)
        return E_OUTOFMEMORY;
    auto* buffer = new (std::nothrow) velmora::kest::portable::MemoryBuffer(memory, cbMaxLength);
    if (!buffer) {
        velmora::kest::portable::FreeBlock(memory, cbMaxLength);
        return E_OUTOFMEMORY;
    }
    *ppBuffer = buffer;
    return S_OK;
}
