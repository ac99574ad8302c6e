// BeginGetEvent: where the callback runs, what it may do there, how Shutdown completes a
// pending request, and that every reference the queue took is given back.
#include <gtest/gtest.h>

#include <thread>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "platform/portable/mf_async_result.h"
#include "tests/platform/events/test_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComPtr;
using velmora::kest::testing::CountedObject;
using velmora::kest::testing::Invocation;
using velmora::kest::testing::RecordingCallback;

// Drives asynchronous reads of the event queue and checks threads, order, result codes and
// reference counts. BeginGetEvent registers a callback, an event or Shutdown completes the request
// on another thread, and EndGetEvent turns the result into the event or MF_E_SHUTDOWN. A
// RecordingCallback given a queue calls EndGetEvent itself and, when its second argument is true,
// subscribes again; given null, it leaves the result to the test. As callbacks run elsewhere, the
// tests wait for an invocation before reading what it recorded, and for a count that another
// thread may still be lowering.
ComPtr<IMFMediaEventQueue> NewQueue() {
    ComPtr<IMFMediaEventQueue> queue;
    EXPECT_HR(MFCreateEventQueue(queue.Put()), S_OK);
    return queue;
}

// Queues an event that carries a number, so that readers can tell events apart and check their
// order. A VT_I4 owns no memory, so value needs no clearing.
HRESULT QueueNumber(IMFMediaEventQueue* queue, LONG number) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, &value);
}

TEST(EventQueueCallback, RunsOnALayerThreadWhileTheQueuingCallReturns) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    auto callback = RecordingCallback::Create(queue.Get(), false);
    // The hold is set before the request exists, so no invocation can slip past it.
    callback->HoldInvocations();
    ASSERT_HR(queue->BeginGetEvent(callback.Get(), nullptr), S_OK);

    // Were the callback run on this stack, this call could not return while it is held.
    EXPECT_HR(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
    callback->ReleaseInvocations();
    ASSERT_TRUE(callback->WaitForInvocations(1));

    std::vector<Invocation> calls = callback->Invocations();
    ASSERT_EQ(calls.size(), 1u);
    // A thread other than the test's own confirms directly what the held call above shows by
    // returning.
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    EXPECT_HR(calls[0].status, S_OK);
    EXPECT_HR(calls[0].endResult, S_OK);
    EXPECT_EQ(calls[0].type, static_cast<MediaEventType>(MEStreamStarted));
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueCallback, RequestForAnEventAlreadyThereCompletesOffTheCallersStack) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_HR(queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, nullptr), S_OK);
    auto callback = RecordingCallback::Create(queue.Get(), false);
    // The event is already there, so BeginGetEvent could complete at once. If it ran the held
    // callback on this stack, it would not return to reach the release below.
    callback->HoldInvocations();

    EXPECT_HR(queue->BeginGetEvent(callback.Get(), nullptr), S_OK);
    callback->ReleaseInvocations();
    ASSERT_TRUE(callback->WaitForInvocations(1));
    EXPECT_NE(callback->Invocations()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(callback->Invocations()[0].type, static_cast<MediaEventType>(MESourceStarted));
    EXPECT_HR(queue->Shutdown(), S_OK);
}

// The usual reader: EndGetEvent and BeginGetEvent again from inside Invoke. A callback run
// under the queue's lock would deadlock here.
TEST(EventQueueCallback, CallbackThatSubscribesAgainReadsEveryEventInOrder) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    for (LONG i = 0; i < 5; ++i)
        ASSERT_HR(QueueNumber(queue.Get(), i), S_OK);
    auto callback = RecordingCallback::Create(queue.Get(), true);
    ASSERT_HR(queue->BeginGetEvent(callback.Get(), nullptr), S_OK);
    // These five arrive while the callback may already be reading the first five, so the order has
    // to hold from the backlog into newly queued events.
    for (LONG i = 5; i < 10; ++i)
        ASSERT_HR(QueueNumber(queue.Get(), i), S_OK);
    ASSERT_TRUE(callback->WaitForInvocations(10));

    std::vector<Invocation> calls = callback->Invocations();
    ASSERT_EQ(calls.size(), 10u);
    // Invocation i must carry number i: 0 to 4 from the backlog, 5 to 9 from the later calls. A
    // lost, repeated or swapped event would shift the values.
    for (LONG i = 0; i < 10; ++i) {
        EXPECT_HR(calls[i].endResult, S_OK);
        EXPECT_EQ(calls[i].value, i);
    }

    // The request made by the last invocation is still pending; Shutdown completes it.
    EXPECT_HR(queue->Shutdown(), S_OK);
    // Eleven is the ten events plus the request that Shutdown completes, which reports the
    // shutdown both as its status and from EndGetEvent.
    ASSERT_TRUE(callback->WaitForInvocations(11));
    Invocation last = callback->Invocations().back();
    EXPECT_HR(last.status, MF_E_SHUTDOWN);
    EXPECT_HR(last.endResult, MF_E_SHUTDOWN);

    // An invocation is recorded while the calling thread still holds the callback. Waiting for a
    // count of 1 makes the test's reference the last, so dropping it destroys the callback and
    // gives back the queue.
    ASSERT_TRUE(callback->WaitForCount(1));
    callback = nullptr;  // it held the queue
    EXPECT_REF(queue.Get(), 1);
}

TEST(EventQueueCallback, ShutdownCompletesAPendingRequestAndLetsGoOfIt) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    auto callback = RecordingCallback::Create(queue.Get(), false);
    auto state = CountedObject::Create();
    ASSERT_HR(queue->BeginGetEvent(callback.Get(), state.Get()), S_OK);
    EXPECT_REF(state.Get(), 3);  // the request and its result

    EXPECT_HR(queue->Shutdown(), S_OK);
    ASSERT_TRUE(callback->WaitForInvocations(1));
    EXPECT_HR(callback->Invocations()[0].status, MF_E_SHUTDOWN);
    EXPECT_HR(callback->Invocations()[0].endResult, MF_E_SHUTDOWN);
    // The thread that ran the callback may let go of the request a little after the invocation is
    // recorded, so these counts are waited for and not compared at once.
    EXPECT_TRUE(callback->WaitForCount(1));
    EXPECT_TRUE(state->WaitForCount(1));
}

TEST(EventQueueCallback, SecondRequestWhileOneIsPending) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    auto first = RecordingCallback::Create(queue.Get(), false);
    auto other = RecordingCallback::Create(queue.Get(), false);
    auto state = CountedObject::Create();
    auto otherState = CountedObject::Create();
    ASSERT_HR(queue->BeginGetEvent(first.Get(), state.Get()), S_OK);

    struct Case {
        const char* what;
        IMFAsyncCallback* callback;
        IUnknown* state;
        HRESULT expected;
    };
    // The answer depends on how the new request compares with the pending one. Another callback is
    // refused even with the same state; the same pair is a repeat, reported by a success code
    // although no second request is made; the same callback with another state is an error.
    const Case cases[] = {
        {"another callback", other.Get(), state.Get(), MF_E_MULTIPLE_SUBSCRIBERS},
        {"the same callback and state", first.Get(), state.Get(), MF_S_MULTIPLE_BEGIN},
        {"the same callback, another state", first.Get(), otherState.Get(), MF_E_MULTIPLE_BEGIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_HR(queue->BeginGetEvent(c.callback, c.state), c.expected);
    }
    ComPtr<IMFMediaEvent> event;
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_MULTIPLE_SUBSCRIBERS);
    EXPECT_HR(queue->GetEvent(0, event.Put()), MF_E_MULTIPLE_SUBSCRIBERS);  // does not wait
    // The refused request must not have kept the state it was given.
    EXPECT_REF(otherState.Get(), 1);

    // One request only was made: after it, the next event is left for a plain reader.
    ASSERT_HR(QueueNumber(queue.Get(), 1), S_OK);
    ASSERT_TRUE(first->WaitForInvocations(1));
    // first does not subscribe again, so once it has been invoked no request should be left to
    // take number 2.
    ASSERT_HR(QueueNumber(queue.Get(), 2), S_OK);
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), S_OK);
    EXPECT_TRUE(state->WaitForCount(1));
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueCallback, EndGetEventTakesOnlyTheResultItHandedOut) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    auto callback = RecordingCallback::Create(nullptr, false);  // leaves EndGetEvent to us
    ASSERT_HR(queue->BeginGetEvent(callback.Get(), nullptr), S_OK);
    ASSERT_HR(QueueNumber(queue.Get(), 7), S_OK);
    ASSERT_TRUE(callback->WaitForInvocations(1));
    ComPtr<IMFAsyncResult> handedOut = callback->TakeLastResult();
    ASSERT_TRUE(handedOut);

    // Carries the same callback and the same null state as the real result but was not made by the
    // queue, so a check of those two alone would accept it.
    ComPtr<IMFAsyncResult> foreign;
    ASSERT_HR(
        velmora::kest::portable::CreateAsyncResult(nullptr, callback.Get(), nullptr, foreign.Put()),
        S_OK);
    ComPtr<IMFMediaEvent> event;
    EXPECT_HR(queue->EndGetEvent(foreign.Get(), event.Put()), E_INVALIDARG);
    EXPECT_FALSE(event);
    // The refusal above must leave the real request intact: its result still fetches the event
    // with number 7.
    EXPECT_HR(queue->EndGetEvent(handedOut.Get(), event.Put()), S_OK);
    ASSERT_TRUE(event);
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_HR(event->GetValue(&value), S_OK);
    EXPECT_EQ(value.lVal, 7);
    EXPECT_HR(queue->EndGetEvent(handedOut.Get(), event.Put()), E_INVALIDARG);  // done once
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueCallback, QueuedObjectsAreReleasedByReadingAndByShutdown) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    auto object = CountedObject::Create();
    ASSERT_HR(queue->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()), S_OK);
    EXPECT_REF(object.Get(), 2);
    {
        ComPtr<IMFMediaEvent> event;
        ASSERT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), S_OK);
        PROPVARIANT value;
        PropVariantInit(&value);
        ASSERT_HR(event->GetValue(&value), S_OK);
        EXPECT_EQ(value.vt, VT_UNKNOWN);
        EXPECT_EQ(value.punkVal, static_cast<IUnknown*>(object.Get()));
        // The holders are object, the value stored in the event and the copy that GetValue made.
        // Having handed the event over, the queue no longer counts.
        EXPECT_REF(object.Get(), 3);
        // A PROPVARIANT has no destructor, so its reference must be given back by hand; event
        // gives back its own at the end of the scope.
        PropVariantClear(&value);
    }
    EXPECT_REF(object.Get(), 1);

    // Each unread event holds a reference of its own, 1 + 3 = 4. Shutdown drops them before it
    // returns, so the count can be checked without waiting.
    for (int i = 0; i < 3; ++i)
        ASSERT_HR(queue->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()), S_OK);
    EXPECT_REF(object.Get(), 4);
    EXPECT_HR(queue->Shutdown(), S_OK);
    EXPECT_REF(object.Get(), 1);
    EXPECT_HR(queue->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()), MF_E_SHUTDOWN);
    // An event refused after Shutdown must not leave a reference to the object behind.
    EXPECT_REF(object.Get(), 1);
    EXPECT_HR(queue->Shutdown(), S_OK);  // a second Shutdown changes nothing
    EXPECT_REF(queue.Get(), 1);
}

}  // namespace
