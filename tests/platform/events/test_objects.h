// COM objects the event tests hand to the layer: a plain counted object and a callback that
// records where and how it was invoked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace velmora::kest::testing {

// True once `done` holds, asked again and again (false after a generous guard against a
// hang, which is a failure, not a timing expectation).
bool WaitUntil(const std::function<bool()>& done);

// An IUnknown whose count can be waited on, for objects the layer releases on its own
// threads.
class CountedObject final : public ComObject<CountedObject, Implements<IUnknown, IID_IUnknown>> {
  public:
    static ComPtr<CountedObject> Create();

    // True once the count has come down to `count`.
    bool WaitForCount(ULONG count) {
        return WaitUntil([&] { return CurrentCount() == count; });
    }

  private:
    CountedObject() = default;
};

struct Invocation {
    std::thread::id thread;
    HRESULT status = S_OK;     // the result's GetStatus
    HRESULT endResult = S_OK;  // EndGetEvent, when the callback ends the request
    MediaEventType type = MEUnknown;
    LONG value = -1;  // the event's VT_I4 value, when it has one
};

// Ends the request on `queue` when it has one, and subscribes again while `resubscribe`.
class RecordingCallback final
    : public ComObject<RecordingCallback,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    static ComPtr<RecordingCallback> Create(IMFMediaEventQueue* queue, bool resubscribe);

    bool WaitForCount(ULONG count) {
        return WaitUntil([&] { return CurrentCount() == count; });
    }
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD* pdwFlags, DWORD* pdwQueue) override;
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* pAsyncResult) override;

    IUnknown* Unknown() { return static_cast<IMFAsyncCallback*>(this); }
    bool WaitForInvocations(std::size_t count);
    std::vector<Invocation> Invocations();
    // The result of the latest invocation, kept only by callbacks without a queue (which
    // leave EndGetEvent to the test); taking it breaks the result's hold on the callback.
    ComPtr<IMFAsyncResult> TakeLastResult();

    // Blocks every Invoke until ReleaseInvocations, to show where the callback runs.
    void HoldInvocations();
    void ReleaseInvocations();

  private:
    RecordingCallback(IMFMediaEventQueue* queue, bool resubscribe)
        : queue_(queue), resubscribe_(resubscribe) {}

    ComPtr<IMFMediaEventQueue> queue_;
    const bool resubscribe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Invocation> invocations_;
    std::size_t finished_ = 0;
    ComPtr<IMFAsyncResult> lastResult_;
    bool holding_ = false;
};

}  // namespace velmora::kest::testing
