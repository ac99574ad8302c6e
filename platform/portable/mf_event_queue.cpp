/*
 * Keeps media events in arrival order and hands them to one reader at a time. The queueing methods
 * all end in Append, which stores the event and then wakes a blocked GetEvent or dispatches the
 * callback left by BeginGetEvent. The event a callback is told about stays at the front of the
 * deque until EndGetEvent takes it and closes the subscription. One mutex guards the deque, the
 * subscriber and both flags, and callbacks are dispatched after it is released. Shutdown is final:
 * it drops the queued events and turns later readers and events away.
 */
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_async_result.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_events.h"
#include "platform/portable/mf_work_queue.h"

namespace velmora::kest::portable {
namespace {

// One reader at a time: a thread blocked in GetEvent, or one BeginGetEvent subscription
// whose callback runs on the layer's callback threads once an event is there.
class EventQueue final
    : public ComObject<EventQueue,
                       Implements<IMFMediaEventQueue, IID_IUnknown, IID_IMFMediaEventQueue>> {
  public:
    HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override {
        if (!ppEvent)
            return E_POINTER;
        *ppEvent = nullptr;
        if (HRESULT hr = InjectedFault("IMFMediaEventQueue::GetEvent"); FAILED(hr))
            return hr;
        std::unique_lock lock(mutex_);
        if (shutDown_)
            return MF_E_SHUTDOWN;
        // An open subscription shuts GetEvent out even when events are queued, so the event its
        // callback was told about is still there for EndGetEvent.
        if (subscriber_ || readerWaiting_)
            return MF_E_MULTIPLE_SUBSCRIBERS;
        if (events_.empty()) {
            if (dwFlags & MF_EVENT_FLAG_NO_WAIT)
                return MF_E_NO_EVENTS_AVAILABLE;
            // The wait releases the mutex, so this flag keeps a second GetEvent or a BeginGetEvent
            // from taking the event that ends the wait.
            readerWaiting_ = true;
            arrived_.wait(lock, [this] { return shutDown_ || !events_.empty(); });
            readerWaiting_ = false;
            // Shutdown has emptied the deque, so this check must come before front() is used.
            if (shutDown_)
                return MF_E_SHUTDOWN;
        }
        *ppEvent = events_.front().Detach();
        events_.pop_front();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                            IUnknown* punkState) override {
        if (!pCallback)
            return E_INVALIDARG;
        if (HRESULT hr = InjectedFault("IMFMediaEventQueue::BeginGetEvent"); FAILED(hr))
            return hr;
        // Made before the lock, and dropped after it on every path, since creating and
        // releasing them touches the caller's objects.
        ComPtr<IMFAsyncResult> result;
        if (HRESULT hr = CreateAsyncResult(nullptr, pCallback, punkState, result.Put()); FAILED(hr))
            return hr;
        // Prepared before the subscription is stored because it can fail; after the emplace below
        // no step returns an error.
        PendingCallback pending;
        if (HRESULT hr = PendingCallback::Create(pCallback, result.Get(), &pending); FAILED(hr))
            return hr;

        PendingCallback ready;
        {
            std::lock_guard lock(mutex_);
            if (shutDown_)
                return MF_E_SHUTDOWN;
            // A call made while a subscription is open changes nothing. The same callback and
            // state give MF_S_MULTIPLE_BEGIN, the same callback with another state
            // MF_E_MULTIPLE_BEGIN, another callback MF_E_MULTIPLE_SUBSCRIBERS. This still holds
            // once the callback has been dispatched, so it must call EndGetEvent before it
            // subscribes again.
            if (subscriber_) {
                if (subscriber_->callback.Get() != pCallback)
                    return MF_E_MULTIPLE_SUBSCRIBERS;
                return subscriber_->state.Get() == punkState ? MF_S_MULTIPLE_BEGIN
                                                             : MF_E_MULTIPLE_BEGIN;
            }
            if (readerWaiting_)
                return MF_E_MULTIPLE_SUBSCRIBERS;
            subscriber_.emplace(Subscriber{ComPtr<IMFAsyncCallback>(pCallback),
                                           ComPtr<IUnknown>(punkState), std::move(result),
                                           std::move(pending), false});
            // No later Append may come to trigger the callback for events already queued. With A
            // and B queued, this call notifies at once, EndGetEvent returns A, and the next
            // BeginGetEvent notifies at once for B.
            if (!events_.empty())
                ready = TakeNotification();
        }
        DispatchCallback(std::move(ready));
        return S_OK;
    }

    // Never waits. The result is matched by pointer, and a call refused with E_INVALIDARG leaves
    // the subscription and the event in place, so the right result can still complete it.
    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult,
                                          IMFMediaEvent** ppEvent) override {
        if (!ppEvent)
            return E_POINTER;
        *ppEvent = nullptr;
        if (!pResult)
            return E_INVALIDARG;
        if (HRESULT hr = InjectedFault("IMFMediaEventQueue::EndGetEvent"); FAILED(hr))
            return hr;
        std::optional<Subscriber> finished;  // released after the lock
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return MF_E_SHUTDOWN;
        // Only the result handed to the subscriber's callback completes the request.
        if (!subscriber_ || !subscriber_->notified || subscriber_->result.Get() != pResult ||
            events_.empty())
            return E_INVALIDARG;
        *ppEvent = events_.front().Detach();
        events_.pop_front();
        finished.swap(subscriber_);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* pEvent) override {
        if (!pEvent)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaEventQueue::QueueEvent"); FAILED(hr))
            return hr;
        return Append(ComPtr<IMFMediaEvent>(pEvent));
    }

    HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType,
                                                 HRESULT hrStatus,
                                                 const PROPVARIANT* pvValue) override {
        if (HRESULT hr = InjectedFault("IMFMediaEventQueue::QueueEventParamVar"); FAILED(hr))
            return hr;
        ComPtr<IMFMediaEvent> event;
        if (HRESULT hr = MFCreateMediaEvent(met, guidExtendedType, hrStatus, pvValue, event.Put());
            FAILED(hr))
            return hr;
        return Append(std::move(event));
    }

    HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType,
                                                 HRESULT hrStatus, IUnknown* pUnk) override {
        if (HRESULT hr = InjectedFault("IMFMediaEventQueue::QueueEventParamUnk"); FAILED(hr))
            return hr;
        // Not cleared afterwards: PropVariantClear would release a reference that belongs to the
        // caller.
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_UNKNOWN;
        value.punkVal = pUnk;  // borrowed: the event takes its own reference
        ComPtr<IMFMediaEvent> event;
        if (HRESULT hr = MFCreateMediaEvent(met, guidExtendedType, hrStatus, &value, event.Put());
            FAILED(hr))
            return hr;
        return Append(std::move(event));
    }

    HRESULT STDMETHODCALLTYPE Shutdown() override {
        // These three outlive the locked block, so the events, the callback and its state are
        // released without the mutex held.
        std::deque<ComPtr<IMFMediaEvent>> dropped;
        std::optional<Subscriber> cancelled;
        PendingCallback ready;
        {
            std::lock_guard lock(mutex_);
            // A repeated call succeeds without effect, so a waiting subscriber is told once.
            if (shutDown_)
                return S_OK;
            shutDown_ = true;
            dropped.swap(events_);
            // A subscriber still waiting is told, so that it is not left waiting forever
            // and lets go of its callback; its EndGetEvent answers MF_E_SHUTDOWN.
            if (subscriber_ && !subscriber_->notified) {
                subscriber_->result->SetStatus(MF_E_SHUTDOWN);
                ready = std::move(subscriber_->pending);
            }
            cancelled.swap(subscriber_);
        }
        arrived_.notify_all();
        DispatchCallback(std::move(ready));
        return S_OK;
    }

  private:
    friend ComObject;
    // The one open BeginGetEvent. The callback and state are kept to recognise a repeated call,
    // the result to recognise the matching EndGetEvent.
    struct Subscriber {
        ComPtr<IMFAsyncCallback> callback;
        ComPtr<IUnknown> state;
        ComPtr<IMFAsyncResult> result;
        PendingCallback pending;
        // Set when pending is moved out for dispatch, so it goes out once. While it is set the
        // deque is not empty, since GetEvent is refused.
        bool notified;
    };

    ~EventQueue() = default;

    HRESULT Append(ComPtr<IMFMediaEvent> event) {
        PendingCallback ready;
        {
            std::lock_guard lock(mutex_);
            if (shutDown_)
                return MF_E_SHUTDOWN;
            // Growing the deque can throw, and no exception may cross the COM boundary.
            try {
                events_.push_back(std::move(event));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            // Events that arrive between the notification and EndGetEvent just queue up behind the
            // first one.
            if (subscriber_ && !subscriber_->notified)
                ready = TakeNotification();
        }
        // One wakeup is enough, because readerWaiting_ admits a single waiting thread.
        arrived_.notify_one();
        DispatchCallback(std::move(ready));
        return S_OK;
    }

    // Caller holds mutex_ and dispatches the result after releasing it.
    PendingCallback TakeNotification() {
        subscriber_->notified = true;
        return std::move(subscriber_->pending);
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ComPtr<IMFMediaEvent>> events_;
    std::optional<Subscriber> subscriber_;
    bool readerWaiting_ = false;
    bool shutDown_ = false;
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreateEventQueue(IMFMediaEventQueue** ppMediaEventQueue) {
    if (!ppMediaEventQueue)
        return E_POINTER;
    *ppMediaEventQueue = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateEventQueue"); FAILED(hr))
        return hr;
    // The nothrow form turns a failed allocation into a null pointer, which becomes E_OUTOFMEMORY
    // instead of an exception.
    auto* queue = new (std::nothrow) velmora::kest::portable::EventQueue;
    if (!queue)
        return E_OUTOFMEMORY;
    *ppMediaEventQueue = queue;
    return S_OK;
}
