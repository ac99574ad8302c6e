/*
 * Gives the event tests objects whose reference counts and invocations can be observed from the
 * test thread. Invoke runs on whichever thread delivers the event: it waits while held, ends the
 * request, records what it saw, subscribes again if asked, and only then counts itself as
 * finished. The recorded state is shared under one mutex, and one condition variable signals both
 * the release of a hold and a finished invocation. Waits made by the test give up after the hang
 * guard and return false.
 */
#include "tests/platform/events/test_objects.h"

#include <chrono>
#include <new>
#include <utility>

namespace velmora::kest::testing {
namespace {

// Only a guard against a hung test; every wait is expected to end long before it.
constexpr auto kHangGuard = std::chrono::seconds(60);

}  // namespace

// Polls and yields because a reference count has no condition variable to signal a change. The
// condition is tested before the deadline, so one that already holds succeeds at once.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

ComPtr<CountedObject> CountedObject::Create() {
    return ComPtr<CountedObject>::Adopt(new CountedObject);
}

ComPtr<RecordingCallback> RecordingCallback::Create(IMFMediaEventQueue* queue, bool resubscribe) {
    return ComPtr<RecordingCallback>::Adopt(new RecordingCallback(queue, resubscribe));
}

HRESULT RecordingCallback::GetParameters(DWORD*, DWORD*) {
    return E_NOTIMPL;
}

HRESULT RecordingCallback::Invoke(IMFAsyncResult* pAsyncResult) {
    {
        // The lock ends with this block, so the calls into the queue below run without the mutex
        // and a test can still read the records meanwhile. This wait has no time limit: a test
        // that holds invocations must release them.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !holding_; });
    }
    Invocation invocation;
    invocation.thread = std::this_thread::get_id();
    invocation.status = pAsyncResult->GetStatus();
    bool again = false;
    if (queue_) {
        ComPtr<IMFMediaEvent> event;
        invocation.endResult = queue_->EndGetEvent(pAsyncResult, event.Put());
        // Stays null when EndGetEvent fails, for instance on shutdown; the type and value then
        // keep their defaults of MEUnknown and -1.
        if (event) {
            event->GetType(&invocation.type);
            PROPVARIANT value;
            PropVariantInit(&value);
            if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_I4)
                invocation.value = value.lVal;
            // The value may be of a type that owns something, such as an IUnknown, whose reference
            // would otherwise leak and upset the tests' counts.
            PropVariantClear(&value);
        }
        // A failed end stops the chain, so after Shutdown the callback does not ask a closed queue
        // again.
        again = resubscribe_ && SUCCEEDED(invocation.endResult);
    }
    {
        std::lock_guard lock(mutex_);
        invocations_.push_back(invocation);
        if (!queue_)
            lastResult_ = ComPtr<IMFAsyncResult>(pAsyncResult);
    }
    // Subscribed again before the invocation counts as done, so a test that waited for it
    // finds the next request in place.
    if (again)
        queue_->BeginGetEvent(this, nullptr);
    {
        std::lock_guard lock(mutex_);
        // Counted apart from invocations_.size(), which has already grown before the new
        // subscription is made. Waiting on that size could wake a test too early.
        ++finished_;
        changed_.notify_all();
    }
    return S_OK;
}

bool RecordingCallback::WaitForInvocations(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so invocations that finished before the call are
    // counted and no wake-up is missed.
    return changed_.wait_for(lock, kHangGuard, [&] { return finished_ >= count; });
}

std::vector<Invocation> RecordingCallback::Invocations() {
    std::lock_guard lock(mutex_);
    return invocations_;
}

ComPtr<IMFAsyncResult> RecordingCallback::TakeLastResult() {
    std::lock_guard lock(mutex_);
    return std::move(lastResult_);
}

void RecordingCallback::HoldInvocations() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void RecordingCallback::ReleaseInvocations() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
}

}  // namespace velmora::kest::testing
