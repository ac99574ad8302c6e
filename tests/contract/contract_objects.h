// Small objects and helpers the contract tests share: a callback that collects what an
// event generator hands it, a plain COM object to store in attribute slots, and the few
// creation calls every case needs, sample allocators among them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace velmora::kest::contract {

// An object with nothing but IUnknown, so that reference counts taken by a store or a
// sample can be read exactly.
class PlainObject final : public ComObject<PlainObject, Implements<IUnknown, IID_IUnknown>> {
  public:
    static ComPtr<PlainObject> Create();

  private:
    PlainObject() = default;
};

// On Invoke, finishes the request with EndGetEvent on its generator and keeps the outcome.
class EventCollector final
    : public ComObject<EventCollector,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    explicit EventCollector(IMFMediaEventQueue* queue);

    HRESULT STDMETHODCALLTYPE GetParameters(DWORD* flags, DWORD* queue) override;
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override;

    // From inside Invoke, asks for the next event again until `count` have come, the way
    // a client drains a generator.
    void RearmUntil(unsigned count);
    // Blocks until Invoke has run `count` times in all.
    void WaitForInvocations(unsigned count);
    std::vector<MediaEventType> Types();
    HRESULT EndResult();
    HRESULT InvokeStatus();
    ComPtr<IUnknown> InvokeState();
    ComPtr<IMFMediaEvent> Event();

  private:
    ComPtr<IMFMediaEventQueue> queue_;
    std::mutex mutex_;
    std::condition_variable invoked_;
    unsigned invocations_ = 0;
    unsigned rearmUntil_ = 0;
    std::vector<MediaEventType> types_;
    HRESULT endResult_ = E_FAIL;
    HRESULT invokeStatus_ = E_FAIL;
    ComPtr<IUnknown> invokeState_;
    ComPtr<IMFMediaEvent> event_;
};

ComPtr<IMFAttributes> NewAttributes();
ComPtr<IMFMediaType> NewVideoType(REFGUID subtype);
ComPtr<IMFMediaBuffer> NewBuffer(DWORD maxLength, const char* contents);
// A video type with its frame size, as a sample allocator needs it.
ComPtr<IMFMediaType> NewPictureType(REFGUID subtype, UINT32 width, UINT32 height);

ComPtr<IMFVideoSampleAllocatorEx> NewSampleAllocator();
// The allocator's free count, or -1 when it cannot tell.
LONG FreeSampleCount(IMFVideoSampleAllocatorEx* allocator);
// Samples come back on another thread on some platforms: waits, within a bound, for the
// free count to become `count`.
bool FreeSampleCountReaches(IMFVideoSampleAllocatorEx* allocator, LONG count);

}  // namespace velmora::kest::contract
