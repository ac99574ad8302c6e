#include "platform/portable/mf_work_queue.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_scheduled_work.h"
#include "platform/portable/testing.h"

namespace velmora::kest::portable {
namespace {

// A callback may itself wait for another one; a few threads keep that from stalling the
// rest, as the platform's standard work queue does with its pool.
constexpr std::size_t kMaxThreads = 4;

class CallbackThreads {
  public:
    CallbackThreads() = default;
    CallbackThreads(const CallbackThreads&) = delete;
    CallbackThreads& operator=(const CallbackThreads&) = delete;

    // Joined at exit, so no thread outlives the layer; callbacks not yet run are released
    // without being invoked.
    ~CallbackThreads() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();  // exit() called from a callback: it cannot join itself
            else if (thread.joinable())
                thread.join();
        }
    }

    HRESULT EnsureRunning() {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return MF_E_SHUTDOWN;
        if (!threads_.empty())
            return S_OK;
        try {
            threads_.reserve(kMaxThreads);
            threads_.emplace_back([this] { Run(); });
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;  // no memory, or no thread could be made
        }
        return S_OK;
    }

    void Dispatch(std::list<PendingCallback::Work>& node) {
        {
            std::lock_guard lock(mutex_);
            pending_.splice(pending_.end(), node);
            // Growing the pool is best effort: the first thread, started when the callback
            // was prepared, always gets to it.
            if (!stopping_ && idle_ < pending_.size() && threads_.size() < kMaxThreads) {
                try {
                    threads_.emplace_back([this] { Run(); });
                } catch (const std::exception&) {
                }
            }
        }
        wake_.notify_one();
    }

    // True once nothing is pending and every thread waits, within `timeout`.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return idleChanged_.wait_for(lock, timeout, [this] {
            return stopping_ || (pending_.empty() && idle_ == threads_.size());
        });
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            idleChanged_.notify_all();
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            --idle_;
            if (stopping_)
                return;
            std::list<PendingCallback::Work> current;
            current.splice(current.end(), pending_, pending_.begin());
            lock.unlock();
            PendingCallback::Work& work = current.front();
            work.callback->Invoke(work.result.Get());
            // The references go before the lock is taken again, since releasing them may
            // run code of the caller's.
            current.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idleChanged_;
    std::list<PendingCallback::Work> pending_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

CallbackThreads& Threads() {
    static CallbackThreads threads;
    return threads;
}

}  // namespace

HRESULT PendingCallback::Create(IMFAsyncCallback* callback, IMFAsyncResult* result,
                                PendingCallback* pending) {
    if (!callback || !result || !pending)
        return E_POINTER;
    if (HRESULT hr = InjectedFault("MFPutWorkItem"); FAILED(hr))
        return hr;
    PendingCallback made;
    try {
        made.node_.push_back(
            Work{ComPtr<IMFAsyncCallback>(callback), ComPtr<IMFAsyncResult>(result)});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (HRESULT hr = Threads().EnsureRunning(); FAILED(hr))
        return hr;
    *pending = std::move(made);
    return S_OK;
}

IMFAsyncResult* PendingCallback::Result() const {
    return node_.empty() ? nullptr : node_.front().result.Get();
}

void MakeCallbackThreads() {
    Threads();
}

void DispatchCallback(PendingCallback&& pending) {
    if (pending.node_.empty())
        return;
    Threads().Dispatch(pending.node_);
}

bool testing::WaitForCallbacks() {
    // Far beyond any callback of the layer's; a test that needs more has a hung callback.
    constexpr std::chrono::seconds kBound{10};
    return WaitUntilDueWorkDispatched(kBound) && Threads().WaitUntilIdle(kBound);
}

}  // namespace velmora::kest::portable
