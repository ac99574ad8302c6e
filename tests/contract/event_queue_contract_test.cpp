// IMFMediaEventQueue and IMFMediaEvent: order, blocking and asynchronous reads, the codes
// for competing requests, and shutdown.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::contract {
namespace {

using testing::ReaderWaits;

// An extended type other than GUID_NULL, so the test can tell a stored value from a default.
constexpr GUID ExtendedType = {0xd0000001, 0x4444, 0x4000, {0xb0, 0, 0, 0, 0, 0, 0, 1}};

// Answers null when creation fails; each test asserts on the pointer before using it.
ComPtr<IMFMediaEventQueue> NewQueue() {
    ComPtr<IMFMediaEventQueue> queue;
    if (FAILED(MFCreateEventQueue(queue.Put())))
        return nullptr;
    return queue;
}

// The event must not be null. If GetType fails, the answer stays MEUnknown, which matches none of
// the types the tests queue.
MediaEventType TypeOf(IMFMediaEvent* event) {
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    return type;
}

// Queues three events that differ in type, extended type, status and kind of value, then reads
// them back one by one. The differences make a swapped order or a mixed-up field visible.
TEST(EventQueueContract, EventsComeOutInTheOrderQueuedWithTheirFields) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    ComPtr<PlainObject> object = PlainObject::Create();
    PROPVARIANT time;
    PropVariantInit(&time);
    time.vt = VT_I8;
    time.hVal.QuadPart = 123456789;

    ASSERT_HR(queue->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()), S_OK);
    // One reference is the test's, the other belongs to the queued event.
    EXPECT_REF(object.Get(), 2);
    ASSERT_HR(queue->QueueEventParamVar(MESourceStarted, ExtendedType, S_OK, &time), S_OK);
    // E_FAIL is the status the event carries, not the outcome of queueing, so the call itself
    // succeeds. A null value is allowed and is read back as VT_EMPTY.
    ASSERT_HR(queue->QueueEventParamVar(MEStreamStopped, GUID_NULL, E_FAIL, nullptr), S_OK);

    ComPtr<IMFMediaEvent> event;
    ASSERT_HR(queue->GetEvent(0, event.Put()), S_OK);
    EXPECT_EQ(TypeOf(event.Get()), MediaEventType(MENewStream));
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_HR(event->GetValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_UNKNOWN);
    // The variant stores an IUnknown pointer, so the object is cast to the same interface before
    // the addresses are compared.
    EXPECT_EQ(value.punkVal, static_cast<IUnknown*>(object.Get()));
    // GetValue gave the variant its own reference. Clearing it and then dropping the event takes
    // the count from 3 to 1, which also shows that the queue kept nothing after handing the event
    // out.
    PropVariantClear(&value);
    event = nullptr;
    EXPECT_REF(object.Get(), 1);

    ASSERT_HR(queue->GetEvent(0, event.Put()), S_OK);
    EXPECT_EQ(TypeOf(event.Get()), MediaEventType(MESourceStarted));
    GUID extended{};
    EXPECT_HR(event->GetExtendedType(&extended), S_OK);
    EXPECT_TRUE(IsEqualGUID(extended, ExtendedType));
    // Starts as a failure so that the S_OK below must have been written by GetStatus.
    HRESULT status = E_FAIL;
    EXPECT_HR(event->GetStatus(&status), S_OK);
    EXPECT_HR(status, S_OK);
    ASSERT_HR(event->GetValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_I8);
    EXPECT_EQ(value.hVal.QuadPart, 123456789);
    PropVariantClear(&value);

    ASSERT_HR(queue->GetEvent(0, event.Put()), S_OK);
    EXPECT_EQ(TypeOf(event.Get()), MediaEventType(MEStreamStopped));
    EXPECT_HR(event->GetStatus(&status), S_OK);
    EXPECT_HR(status, E_FAIL);
    ASSERT_HR(event->GetValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);

    // The queue is empty now, and with flags of 0 this call would block. The pointer still held
    // the third event and must come back empty.
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_NO_EVENTS_AVAILABLE);
    EXPECT_FALSE(event);
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, AnEventIsAnAttributeStoreToo) {
    ComPtr<IMFMediaEvent> event;
    ASSERT_HR(MFCreateMediaEvent(MEMediaSample, GUID_NULL, S_OK, nullptr, event.Put()), S_OK);
    CHECK_INTERFACE(event.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(event.Get(), IID_IMFMediaEvent, true);
    EXPECT_HR(event->SetUINT32(MF_MT_SAMPLE_SIZE, 4), S_OK);
    UINT32 value = 0;
    EXPECT_HR(event->GetUINT32(MF_MT_SAMPLE_SIZE, &value), S_OK);
    EXPECT_EQ(value, 4u);

    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    EXPECT_HR(queue->QueueEvent(event.Get()), S_OK);
    ComPtr<IMFMediaEvent> read;
    EXPECT_HR(queue->GetEvent(0, read.Put()), S_OK);
    // The queue hands out the same object it was given, so attributes set before queueing travel
    // with it.
    EXPECT_EQ(read.Get(), event.Get());
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, ABlockedGetEventIsWokenByAnEventFromAnotherThread) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    // The launch policy matters: a deferred task would not start before get(), and nobody would be
    // waiting when the event is queued.
    std::future<HRESULT> reader = std::async(std::launch::async, [&] {
        ComPtr<IMFMediaEvent> event;
        HRESULT hr = queue->GetEvent(0, event.Put());
        // A wrong type is turned into an error code, so the main thread can check the whole
        // outcome through the future.
        if (SUCCEEDED(hr) && TypeOf(event.Get()) != MEMediaSample)
            hr = E_UNEXPECTED;
        return hr;
    });
    // The event must come after the reader has blocked; otherwise GetEvent would find it ready and
    // the wake-up would go untested. A failure here does not end the test, because leaving would
    // destroy the future, whose destructor waits for a reader that nothing has woken.
    EXPECT_TRUE(ReaderWaits(queue.Get()));
    ASSERT_HR(queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, nullptr), S_OK);
    EXPECT_HR(reader.get(), S_OK);
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, ABlockedGetEventIsWokenByShutdownFromAnotherThread) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    std::future<HRESULT> reader = std::async(std::launch::async, [&] {
        ComPtr<IMFMediaEvent> event;
        return queue->GetEvent(0, event.Put());
    });
    EXPECT_TRUE(ReaderWaits(queue.Get()));
    ASSERT_HR(queue->Shutdown(), S_OK);
    // The blocked call must return with the shutdown code; if it were not woken, get() would never
    // return.
    EXPECT_HR(reader.get(), MF_E_SHUTDOWN);
}

TEST(EventQueueContract, BeginGetEventCallsBackWithTheNextEvent) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    ComPtr<EventCollector> collector =
        ComPtr<EventCollector>::Adopt(new EventCollector(queue.Get()));
    ComPtr<PlainObject> state = PlainObject::Create();

    // The request is made before there is an event, so it stays pending until the next line queues
    // one.
    ASSERT_HR(queue->BeginGetEvent(collector.Get(), state.Get()), S_OK);
    ASSERT_HR(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
    collector->WaitForInvocations(1);
    EXPECT_HR(collector->EndResult(), S_OK);
    EXPECT_HR(collector->InvokeStatus(), S_OK);
    // The state given to BeginGetEvent reaches the callback through the result, as the same
    // object.
    EXPECT_EQ(collector->InvokeState().Get(), static_cast<IUnknown*>(state.Get()));
    ASSERT_TRUE(collector->Event());
    // Event() returns a counted pointer by value; the temporary lives to the end of this
    // expression, so the raw pointer stays valid inside TypeOf.
    EXPECT_EQ(TypeOf(collector->Event().Get()), MediaEventType(MEStreamStarted));

    // An event already waiting is handed to the next request.
    ASSERT_HR(queue->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr), S_OK);
    ASSERT_HR(queue->BeginGetEvent(collector.Get(), nullptr), S_OK);
    // The collector counts over its whole life, so the second request waits for 2. Waiting for 1
    // would return at once and could read the first event again.
    collector->WaitForInvocations(2);
    EXPECT_HR(collector->EndResult(), S_OK);
    ASSERT_TRUE(collector->Event());
    EXPECT_EQ(TypeOf(collector->Event().Get()), MediaEventType(MEStreamStopped));
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, ACallbackCanAskForTheNextEventFromInsideInvoke) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    ComPtr<EventCollector> collector =
        ComPtr<EventCollector>::Adopt(new EventCollector(queue.Get()));
    const MediaEventType sent[] = {MENewStream,   MESourceStarted, MEStreamStarted,
                                   MEMediaSample, MEMediaSample,   MESourceStopped};
    // Set before the first request: with the target still 0, the first Invoke would not ask again
    // and the wait for 6 would hang. One request is made here and the other five come from inside
    // Invoke.
    collector->RearmUntil(6);
    ASSERT_HR(queue->BeginGetEvent(collector.Get(), nullptr), S_OK);
    for (MediaEventType type : sent)
        ASSERT_HR(queue->QueueEventParamVar(type, GUID_NULL, S_OK, nullptr), S_OK);
    collector->WaitForInvocations(6);
    // Also covers the requests made inside Invoke, since the collector stores E_UNEXPECTED if one
    // of them is refused.
    EXPECT_HR(collector->EndResult(), S_OK);
    // MEMediaSample is sent twice in a row, so merged or dropped duplicates would show as a
    // shorter list.
    EXPECT_EQ(collector->Types(), std::vector<MediaEventType>(std::begin(sent), std::end(sent)));
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, ASecondRequestWhileOneIsPendingIsRefused) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    ComPtr<EventCollector> first = ComPtr<EventCollector>::Adopt(new EventCollector(queue.Get()));
    ComPtr<EventCollector> second = ComPtr<EventCollector>::Adopt(new EventCollector(queue.Get()));
    ComPtr<PlainObject> state = PlainObject::Create();
    ComPtr<PlainObject> otherState = PlainObject::Create();

    ASSERT_HR(queue->BeginGetEvent(first.Get(), state.Get()), S_OK);
    // Repeating the same callback and state gives a success code, so SUCCEEDED alone does not tell
    // a caller that a new request was made. Another state or another callback gives an error, each
    // with its own code.
    EXPECT_HR(queue->BeginGetEvent(first.Get(), state.Get()), MF_S_MULTIPLE_BEGIN);
    EXPECT_HR(queue->BeginGetEvent(first.Get(), otherState.Get()), MF_E_MULTIPLE_BEGIN);
    EXPECT_HR(queue->BeginGetEvent(second.Get(), state.Get()), MF_E_MULTIPLE_SUBSCRIBERS);
    ComPtr<IMFMediaEvent> event;
    // A synchronous read competes with the pending request too, and is refused even though it
    // would not wait.
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_MULTIPLE_SUBSCRIBERS);

    // The one pending request still gets the next event, once.
    ASSERT_HR(queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, nullptr), S_OK);
    first->WaitForInvocations(1);
    EXPECT_HR(first->EndResult(), S_OK);
    ASSERT_TRUE(first->Event());
    EXPECT_EQ(TypeOf(first->Event().Get()), MediaEventType(MEMediaSample));
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, AfterShutdownEveryCallAnswersShutdown) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    // An event is left in the queue on purpose: the reads below must answer shutdown instead of
    // handing it out.
    ASSERT_HR(queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, nullptr), S_OK);
    ASSERT_HR(queue->Shutdown(), S_OK);

    ComPtr<IMFMediaEvent> event;
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_SHUTDOWN);
    // Without the no-wait flag this must still return at once, as no event can arrive any more.
    EXPECT_HR(queue->GetEvent(0, event.Put()), MF_E_SHUTDOWN);
    ComPtr<EventCollector> collector =
        ComPtr<EventCollector>::Adopt(new EventCollector(queue.Get()));
    EXPECT_HR(queue->BeginGetEvent(collector.Get(), nullptr), MF_E_SHUTDOWN);
    EXPECT_HR(queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    EXPECT_HR(queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, collector.Get()),
              MF_E_SHUTDOWN);
    ComPtr<IMFMediaEvent> made;
    ASSERT_HR(MFCreateMediaEvent(MEMediaSample, GUID_NULL, S_OK, nullptr, made.Put()), S_OK);
    EXPECT_HR(queue->QueueEvent(made.Get()), MF_E_SHUTDOWN);
    // Refused calls must keep nothing. The collector was offered both as a callback and as an
    // event value, and still has just the test's reference.
    EXPECT_REF(made.Get(), 1);
    EXPECT_REF(collector.Get(), 1);
}

TEST(EventQueueContract, AQueuedValueIsTheEventsOwnCopy) {
    ComPtr<IMFMediaEventQueue> queue = NewQueue();
    ASSERT_TRUE(queue);
    ComPtr<PlainObject> object = PlainObject::Create();
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UNKNOWN;
    // The variant owns a reference of its own, as one filled by a platform call would.
    value.punkVal = ComPtr<IUnknown>(object.Get()).Detach();
    ASSERT_HR(queue->QueueEventParamVar(MENewStream, GUID_NULL, S_OK, &value), S_OK);
    // Callers clear their variant right after queueing; the event keeps its own reference.
    PropVariantClear(&value);
    // The count was 3 with the test, the variant and the event, and is 2 after the clear. An event
    // that had copied the bare pointer would leave 1.
    EXPECT_REF(object.Get(), 2);

    ComPtr<IMFMediaEvent> event;
    ASSERT_HR(queue->GetEvent(0, event.Put()), S_OK);
    // PropVariantClear left the variant empty, so it can be filled again without losing a
    // reference.
    ASSERT_HR(event->GetValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_UNKNOWN);
    EXPECT_EQ(value.punkVal, static_cast<IUnknown*>(object.Get()));
    PropVariantClear(&value);
    event = nullptr;
    EXPECT_REF(object.Get(), 1);
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueContract, QueuedObjectsAreReleasedWithTheQueue) {
    // Declared outside the block so that it outlives the queue and its count can be read
    // afterwards.
    ComPtr<PlainObject> object = PlainObject::Create();
    {
        ComPtr<IMFMediaEventQueue> queue = NewQueue();
        ASSERT_TRUE(queue);
        ASSERT_HR(queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, object.Get()), S_OK);
        EXPECT_REF(object.Get(), 2);
        EXPECT_HR(queue->Shutdown(), S_OK);
    }
    // Checked after the queue is gone, so it does not matter whether Shutdown or the final release
    // drops the event.
    EXPECT_REF(object.Get(), 1);
}

}  // namespace
}  // namespace velmora::kest::contract
