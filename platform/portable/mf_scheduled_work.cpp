#include "platform/portable/mf_scheduled_work.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/com_ptr.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/manual_clock.h"
#include "platform/portable/mf_async_result.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_work_queue.h"

namespace velmora::kest::portable {
namespace {

struct ScheduledItem {
    std::uint64_t dueNanoseconds = 0;
    PendingCallback callback;
};

// One thread waits for the earliest item; what comes due it hands to the callback threads,
// so no callback ever runs on the stack of a caller that schedules, cancels or moves the
// clock.
class WorkItemTimers {
  public:
    WorkItemTimers() = default;
    WorkItemTimers(const WorkItemTimers&) = delete;
    WorkItemTimers& operator=(const WorkItemTimers&) = delete;

    // Items still waiting at exit are released without being run.
    ~WorkItemTimers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else
                thread_.join();
        }
    }

    HRESULT Add(std::uint64_t dueNanoseconds, PendingCallback&& callback, MFWORKITEM_KEY* key) {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return MF_E_SHUTDOWN;
        try {
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
            const MFWORKITEM_KEY made = ++lastKey_;
            items_.emplace(made, ScheduledItem{dueNanoseconds, std::move(callback)});
            if (key)
                *key = made;
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
        wake_.notify_all();
        return S_OK;
    }

    HRESULT Cancel(MFWORKITEM_KEY key) {
        PendingCallback dropped;
        {
            std::lock_guard lock(mutex_);
            const auto found = items_.find(key);
            if (found == items_.end())
                return MF_E_NOT_FOUND;
            dropped = std::move(found->second.callback);
            items_.erase(found);
            dispatched_.notify_all();
        }
        // Released here, outside the lock: the callback's release may run the caller's code.
        return S_OK;
    }

    void Wake() {
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }

    bool WaitUntilDispatched(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return dispatched_.wait_for(lock, timeout,
                                    [this] { return stopping_ || NextDue() > ClockNanoseconds(); });
    }

  private:
    std::uint64_t NextDue() const {
        std::uint64_t next = UINT64_MAX;
        for (const auto& [key, item] : items_) {
            if (item.dueNanoseconds < next)
                next = item.dueNanoseconds;
        }
        return next;
    }

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const std::uint64_t now = ClockNanoseconds();
            // In key order, which is the order of scheduling, so items due together run in
            // the order they were asked for.
            for (auto item = items_.begin(); item != items_.end();) {
                if (item->second.dueNanoseconds > now) {
                    ++item;
                    continue;
                }
                // Handed over under the lock, so that no waiter sees the item in neither place.
                DispatchCallback(std::move(item->second.callback));
                item = items_.erase(item);
            }
            dispatched_.notify_all();
            const std::uint64_t next = NextDue();
            if (next == UINT64_MAX) {
                wake_.wait(lock);
            } else {
                // The manual clock wakes this thread when it moves; the system clock is the
                // steady clock this wait counts in.
                wake_.wait_for(lock, std::chrono::nanoseconds(next - now));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable dispatched_;
    std::map<MFWORKITEM_KEY, ScheduledItem> items_;
    MFWORKITEM_KEY lastKey_ = 0;
    std::thread thread_;
    bool stopping_ = false;
};

WorkItemTimers& Timers() {
    // Made after the callback threads it hands work to, so it is destroyed before them.
    static WorkItemTimers& timers = []() -> WorkItemTimers& {
        MakeCallbackThreads();
        static WorkItemTimers made;
        return made;
    }();
    return timers;
}

// Far beyond any delay a caller means; keeps the nanoseconds from overflowing.
constexpr std::uint64_t kLongestDelayMilliseconds = 1'000'000'000'000;

std::uint64_t DelayNanoseconds(INT64 timeout) {
    if (timeout >= 0)
        return 0;
    const std::uint64_t milliseconds = timeout < -static_cast<INT64>(kLongestDelayMilliseconds)
                                           ? kLongestDelayMilliseconds
                                           : static_cast<std::uint64_t>(-timeout);
    return milliseconds * 1'000'000;
}

}  // namespace

void WakeScheduledWork() {
    Timers().Wake();
}

bool WaitUntilDueWorkDispatched(std::chrono::milliseconds timeout) {
    return Timers().WaitUntilDispatched(timeout);
}

}  // namespace velmora::kest::portable

extern "C" HRESULT MFScheduleWorkItem(IMFAsyncCallback* pCallback, IUnknown* pState, INT64 Timeout,
                                      MFWORKITEM_KEY* pKey) {
    using namespace velmora::kest::portable;
    if (!pCallback)
        return E_POINTER;
    if (HRESULT hr = InjectedFault("MFScheduleWorkItem"); FAILED(hr))
        return hr;
    velmora::kest::ComPtr<IMFAsyncResult> result;
    if (HRESULT hr = CreateAsyncResult(nullptr, pCallback, pState, result.Put()); FAILED(hr))
        return hr;
    PendingCallback callback;
    if (HRESULT hr = PendingCallback::Create(pCallback, result.Get(), &callback); FAILED(hr))
        return hr;
    return Timers().Add(ClockNanoseconds() + DelayNanoseconds(Timeout), std::move(callback), pKey);
}

extern "C" HRESULT MFCancelWorkItem(MFWORKITEM_KEY Key) {
    return velmora::kest::portable::Timers().Cancel(Key);
}
