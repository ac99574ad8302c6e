/*
 * Implements the result object of an asynchronous call, which holds an object, a callback, a state
 * and a status together. CreateAsyncResult stores the three pointers once, and they stay fixed for
 * the object's life; only the status changes afterwards. Nothing here invokes the callback: that
 * is left to the code that completes the operation.
 */
#include "platform/portable/mf_async_result.h"
#include "platform/com_object.h"

#include <atomic>
#include <new>

#include "platform/com_ptr.h"
#include "platform/portable/fault_injection.h"

namespace velmora::kest::portable {
namespace {

class AsyncResult final
    : public ComObject<AsyncResult, Implements<IMFAsyncResult, IID_IUnknown, IID_IMFAsyncResult>> {
  public:
    AsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state)
        : object_(object), callback_(callback), state_(state) {}

    HRESULT STDMETHODCALLTYPE GetState(IUnknown** ppunkState) override {
        if (!ppunkState)
            return E_POINTER;
        *ppunkState = nullptr;
        // The platform documents a missing state object as E_POINTER.
        if (!state_)
            return E_POINTER;
        state_.CopyTo(ppunkState);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus() override {
        // Pairs with the release store in SetStatus: a thread that reads the new status also sees
        // what the completing thread wrote before setting it.
        return status_.load(std::memory_order_acquire);
    }
    HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) override {
        status_.store(hrStatus, std::memory_order_release);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetObject(IUnknown** ppObject) override {
        if (!ppObject)
            return E_POINTER;
        *ppObject = nullptr;
        // A missing object is reported like a missing state, with the output already cleared to
        // null.
        if (!object_)
            return E_POINTER;
        object_.CopyTo(ppObject);
        return S_OK;
    }
    // Returns null when there is no state, where GetState reports an error instead.
    IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() override { return state_.Get(); }

  private:
    friend ComObject;
    ~AsyncResult() = default;

    const ComPtr<IUnknown> object_;
    // Kept so that the caller's callback object lives as long as the result.
    const ComPtr<IMFAsyncCallback> callback_;
    // The pointers are const, so they can be read from several threads without a lock.
    const ComPtr<IUnknown> state_;
    std::atomic<HRESULT> status_{S_OK};
};

}  // namespace

HRESULT CreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                          IMFAsyncResult** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // The output is cleared first, so the caller finds null after an injected fault or a failed
    // allocation.
    if (HRESULT hr = InjectedFault("MFCreateAsyncResult"); FAILED(hr))
        return hr;
    auto* created = new (std::nothrow) AsyncResult(object, callback, state);
    if (!created)
        return E_OUTOFMEMORY;
    *result = created;
    return S_OK;
}

}  // namespace velmora::kest::portable
