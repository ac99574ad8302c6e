// Scheduled work items: MFScheduleWorkItem runs its callback on another thread once its delay
// has passed, never before; MFCancelWorkItem before then means it never runs, and what it
// held is let go. On portable the delay runs on the test's manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::contract {
namespace {

using velmora::kest::testing::WaitUntil;

// Records each Invoke: when, on which thread, with what status and state; and tells when it
// is destroyed, so that a release can be seen.
class WorkProbe final
    : public ComObject<WorkProbe,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    explicit WorkProbe(std::atomic<bool>* destroyed) : destroyed_(destroyed) {}

    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        // Taken as the stream's work takes its mutex: a test holding it while it moves the
        // clock shows that no item runs inside that call.
        std::lock_guard hold(held);
        std::lock_guard lock(mutex_);
        invokedAt = MFGetSystemTime();
        thread = std::this_thread::get_id();
        status = result->GetStatus();
        stateIdentity = result->GetStateNoAddRef();
        invocations.fetch_add(1, std::memory_order_release);
        return S_OK;
    }

    std::mutex held;
    std::atomic<unsigned> invocations{0};
    MFTIME invokedAt = 0;
    std::thread::id thread;
    HRESULT status = E_FAIL;
    const void* stateIdentity = nullptr;

  private:
    friend ComObject;
    ~WorkProbe() { destroyed_->store(true, std::memory_order_release); }

    std::mutex mutex_;
    std::atomic<bool>* destroyed_;
};

// A state object whose destruction shows.
class WatchedState final : public ComObject<WatchedState, Implements<IUnknown, IID_IUnknown>> {
  public:
    explicit WatchedState(std::atomic<bool>* destroyed) : destroyed_(destroyed) {}

  private:
    friend ComObject;
    ~WatchedState() { destroyed_->store(true, std::memory_order_release); }
    std::atomic<bool>* destroyed_;
};

constexpr MFTIME kUnitsPerMillisecond = 10'000;

// Drops the test's reference and waits until the object is gone: the item's reference goes
// on a callback thread, after its Invoke, and the flag it sets lives on the test's stack.
template <class T>
::testing::AssertionResult LetGo(ComPtr<T>& object, const std::atomic<bool>& gone) {
    object = nullptr;
    if (WaitUntil([&] { return gone.load(std::memory_order_acquire); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still held after its item ran";
}

class ScheduledWorkItemContract : public ::testing::Test {
  protected:
#ifndef _WIN32
    void SetUp() override {
        portable::testing::UseManualClock(kStart);
    }
    void TearDown() override {
        portable::testing::UseSystemClock();
    }
    static constexpr std::uint64_t kStart = 5'000'000'000'000;
#endif

    // Lets `milliseconds` pass: the manual clock is moved on; under Wine the probe is
    // waited for instead, so nothing here waits on portable.
    static void Pass(std::uint64_t milliseconds) {
#ifndef _WIN32
        portable::testing::AdvanceClock(milliseconds * 1'000'000);
#else
        (void)milliseconds;
#endif
    }
};

TEST_F(ScheduledWorkItemContract, RunsOnAnotherThreadNoEarlierThanItsDelay) {
    std::atomic<bool> probeGone{false};
    std::atomic<bool> stateGone{false};
    auto probe = ComPtr<WorkProbe>::Adopt(new WorkProbe(&probeGone));
    auto state = ComPtr<WatchedState>::Adopt(new WatchedState(&stateGone));
    constexpr INT64 kDelay = 30;
    const MFTIME scheduledAt = MFGetSystemTime();
    MFWORKITEM_KEY key = 0;
    ASSERT_HR(MFScheduleWorkItem(probe.Get(), state.Get(), -kDelay, &key), S_OK);
#ifndef _WIN32
    {
        // Moved to a millisecond short of the delay, while holding what the item takes.
        std::lock_guard hold(probe->held);
        Pass(kDelay - 1);
    }
    ASSERT_TRUE(portable::testing::WaitForCallbacks());
    EXPECT_EQ(probe->invocations.load(), 0u) << "ran before its delay";
    {
        std::lock_guard hold(probe->held);
        Pass(1);
    }
#endif
    ASSERT_TRUE(WaitUntil([&] { return probe->invocations.load(std::memory_order_acquire) == 1; }));
    {
        std::lock_guard hold(probe->held);
        EXPECT_GE(probe->invokedAt - scheduledAt, kDelay * kUnitsPerMillisecond);
        EXPECT_NE(probe->thread, std::this_thread::get_id());
        EXPECT_HR(probe->status, S_OK);
        EXPECT_EQ(probe->stateIdentity, static_cast<const void*>(state.Get()));
    }
    // Once run, the item is no longer there to cancel.
    EXPECT_HR(MFCancelWorkItem(key), MF_E_NOT_FOUND);
    EXPECT_TRUE(LetGo(state, stateGone));
    EXPECT_TRUE(LetGo(probe, probeGone));
}

TEST_F(ScheduledWorkItemContract, ACancelledItemNeverRunsAndLetsGoOfWhatItHeld) {
    static std::atomic<bool> probeGone;
    static std::atomic<bool> stateGone;
    probeGone = false;
    stateGone = false;
    std::atomic<bool> witnessGone{false};
    auto probe = ComPtr<WorkProbe>::Adopt(new WorkProbe(&probeGone));
    auto state = ComPtr<WatchedState>::Adopt(new WatchedState(&stateGone));
    MFWORKITEM_KEY key = 0;
    ASSERT_HR(MFScheduleWorkItem(probe.Get(), state.Get(), -40, &key), S_OK);
    // Due after the cancelled one: once it has run, the cancelled one would have too.
    auto witness = ComPtr<WorkProbe>::Adopt(new WorkProbe(&witnessGone));
    MFWORKITEM_KEY witnessKey = 0;
    ASSERT_HR(MFScheduleWorkItem(witness.Get(), nullptr, -120, &witnessKey), S_OK);
    EXPECT_NE(key, witnessKey);

    ASSERT_HR(MFCancelWorkItem(key), S_OK);
    state = nullptr;
#ifndef _WIN32
    // Let go within the call: the state is gone, and the test holds the only reference to
    // the callback. Wine 8 keeps both for good.
    EXPECT_TRUE(stateGone.load()) << "the cancelled item kept its state";
    EXPECT_EQ(probe->AddRef(), 2u) << "the cancelled item kept its callback";
    probe->Release();
#endif
    EXPECT_HR(MFCancelWorkItem(key), MF_E_NOT_FOUND);

    Pass(120);
    ASSERT_TRUE(WaitUntil([&] { return witness->invocations.load() == 1; }));
    EXPECT_EQ(probe->invocations.load(), 0u) << "a cancelled item ran";
    EXPECT_TRUE(LetGo(witness, witnessGone));
#ifdef _WIN32
    probe = nullptr;  // Wine keeps it, and its flag, which outlives the test
#else
    EXPECT_TRUE(LetGo(probe, probeGone));
#endif
}

TEST_F(ScheduledWorkItemContract, ItemsRunInTheOrderOfTheirTimes) {
    std::atomic<bool> firstGone{false};
    std::atomic<bool> secondGone{false};
    auto later = ComPtr<WorkProbe>::Adopt(new WorkProbe(&secondGone));
    auto sooner = ComPtr<WorkProbe>::Adopt(new WorkProbe(&firstGone));
    ASSERT_HR(MFScheduleWorkItem(later.Get(), nullptr, -80, nullptr), S_OK);
    ASSERT_HR(MFScheduleWorkItem(sooner.Get(), nullptr, -20, nullptr), S_OK);
    Pass(20);
    ASSERT_TRUE(WaitUntil([&] { return sooner->invocations.load() == 1; }));
#ifndef _WIN32
    // Under Wine the clock runs on, so only the order of their times shows there.
    ASSERT_TRUE(portable::testing::WaitForCallbacks());
    EXPECT_EQ(later->invocations.load(), 0u);
#endif
    Pass(60);
    ASSERT_TRUE(WaitUntil([&] { return later->invocations.load() == 1; }));
    {
        std::scoped_lock lock(sooner->held, later->held);
        EXPECT_LT(sooner->invokedAt, later->invokedAt);
    }
    EXPECT_TRUE(LetGo(sooner, firstGone));
    EXPECT_TRUE(LetGo(later, secondGone));
}

}  // namespace
}  // namespace velmora::kest::contract
