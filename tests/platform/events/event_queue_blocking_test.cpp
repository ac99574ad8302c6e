// A reader blocked in GetEvent: woken by an event, by Shutdown, and never holding up others.
#include <gtest/gtest.h>

#include <thread>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/platform/events/test_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"

namespace {

using velmora::kest::ComPtr;
using velmora::kest::testing::ReaderWaits;

// Parks a second thread in a waiting GetEvent and checks what wakes it and what other callers are
// told meanwhile. Each test starts the reader, uses ReaderWaits to see that it is blocked, acts on
// the queue and joins the thread. Only after the join may the outcome be read, since nothing else
// synchronizes it. An event or a Shutdown must come before the join, or the reader would never
// return.
ComPtr<IMFMediaEventQueue> NewQueue() {
    ComPtr<IMFMediaEventQueue> queue;
    EXPECT_HR(MFCreateEventQueue(queue.Put()), S_OK);
    return queue;
}

// Filled in by the reader's thread, so it must outlive that thread. The starting values are a
// failure and an unknown type, which a reader that wrote nothing could not pass off as success.
struct ReaderOutcome {
    HRESULT hr = E_FAIL;
    MediaEventType type = MEUnknown;
    bool gotEvent = false;
};

// Reads through its own counted reference, as a generator does outside its lock.
std::thread StartReader(ComPtr<IMFMediaEventQueue> queue, ReaderOutcome& outcome) {
    // The lambda owns the moved-in reference and is mutable so that it can drop it itself.
    return std::thread([queue = std::move(queue), &outcome]() mutable {
        ComPtr<IMFMediaEvent> event;
        outcome.hr = queue->GetEvent(0, event.Put());
        outcome.gotEvent = static_cast<bool>(event);
        if (event)
            event->GetType(&outcome.type);
        // Dropped inside the thread's body, so it is gone by the time join returns and the test
        // can expect a count of 1.
        queue = nullptr;
    });
}

TEST(EventQueueBlocking, WaitingReaderGetsTheNextEventQueued) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ReaderOutcome outcome;
    std::thread reader = StartReader(queue, outcome);
    // Without this check the event might be queued before the reader blocks, and the test would
    // cover only a read that finds one ready.
    EXPECT_TRUE(ReaderWaits(queue.Get()));

    EXPECT_HR(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
    reader.join();

    EXPECT_HR(outcome.hr, S_OK);
    EXPECT_EQ(outcome.type, static_cast<MediaEventType>(MEStreamStarted));
    EXPECT_REF(queue.Get(), 1);
}

TEST(EventQueueBlocking, ShutdownWakesAWaitingReaderWithShutdown) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ReaderOutcome outcome;
    std::thread reader = StartReader(queue, outcome);
    EXPECT_TRUE(ReaderWaits(queue.Get()));

    EXPECT_HR(queue->Shutdown(), S_OK);
    reader.join();

    EXPECT_HR(outcome.hr, MF_E_SHUTDOWN);
    EXPECT_FALSE(outcome.gotEvent);
}

TEST(EventQueueBlocking, OthersAreRefusedAtOnceWhileAReaderWaits) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ReaderOutcome outcome;
    std::thread reader = StartReader(queue, outcome);
    EXPECT_TRUE(ReaderWaits(queue.Get()));

    ComPtr<IMFMediaEvent> event;
    // With flags 0 this call would block if a second waiter were let in, so its return also shows
    // that the refusal does not wait.
    EXPECT_HR(queue->GetEvent(0, event.Put()), MF_E_MULTIPLE_SUBSCRIBERS);
    EXPECT_FALSE(event);
    auto callback = velmora::kest::testing::RecordingCallback::Create(nullptr, false);
    EXPECT_HR(queue->BeginGetEvent(callback.Get(), nullptr), MF_E_MULTIPLE_SUBSCRIBERS);

    // The refused calls must not have displaced the first reader, which still gets this event.
    EXPECT_HR(queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, nullptr), S_OK);
    reader.join();
    EXPECT_HR(outcome.hr, S_OK);
    EXPECT_EQ(outcome.type, static_cast<MediaEventType>(MESourceStarted));
}

TEST(EventQueueBlocking, ReaderMayOutliveEveryOtherReference) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ReaderOutcome outcome;
    std::thread reader = StartReader(queue, outcome);
    EXPECT_TRUE(ReaderWaits(queue.Get()));

    // Has to come before the test drops its reference, as afterwards it has no pointer left with
    // which to wake the reader.
    EXPECT_HR(queue->Shutdown(), S_OK);
    queue = nullptr;  // the reader's reference is the last; it goes on the reader's thread
    reader.join();
    EXPECT_HR(outcome.hr, MF_E_SHUTDOWN);
}

}  // namespace
