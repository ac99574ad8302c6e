// Every fallible operation of the event machinery fails on request, returns the planned
// code and leaves nothing changed or held.
#include <gtest/gtest.h>

#include <functional>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "tests/platform/events/test_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComPtr;
using velmora::kest::testing::CountedObject;
using velmora::kest::testing::RecordingCallback;
namespace seams = velmora::kest::portable::testing;

// Plans one failure at a time in the event queue, in an event or in a call made beneath them, then
// checks that the planned code comes out and that nothing was queued, written or kept. FailCall
// names the operation and the code to return; a plan fires once, so repeating the same call
// succeeds and shows that the failure left the object usable. Plans live outside the fixture,
// which is why SetUp and TearDown both reset them. Reference counts on the objects passed in show
// whether a failed call held on to anything.
constexpr HRESULT kPlanned = KEST_HRESULT(0x8004CAFE);

class EventFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the creation below, which a leftover plan for MFCreateEventQueue would
        // otherwise fail.
        seams::ResetFaults();
        ASSERT_HR(MFCreateEventQueue(queue_.Put()), S_OK);
    }
    void TearDown() override {
        // Plans that never fired are dropped first, so they reach neither Shutdown nor the next
        // test.
        seams::ResetFaults();
        queue_->Shutdown();
    }

    // After a refused call the queue neither holds an event nor a request.
    void ExpectQueueUntouched() {
        // One read without waiting checks both: a queued event would give S_OK and a pending
        // request MF_E_MULTIPLE_SUBSCRIBERS, so only an empty queue with no request gives this
        // code.
        ComPtr<IMFMediaEvent> event;
        EXPECT_HR(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_NO_EVENTS_AVAILABLE);
    }

    ComPtr<IMFMediaEventQueue> queue_;
};

TEST_F(EventFaults, CreationFailsAndWritesNull) {
    seams::FailCall("MFCreateEventQueue", 1, kPlanned);
    // A non-null marker that is never dereferenced; finding null afterwards shows that the failing
    // call wrote it.
    IMFMediaEventQueue* made = reinterpret_cast<IMFMediaEventQueue*>(0x1);
    EXPECT_HR(MFCreateEventQueue(&made), kPlanned);
    EXPECT_EQ(made, nullptr);

    seams::FailCall("MFCreateMediaEvent", 1, kPlanned);
    IMFMediaEvent* event = reinterpret_cast<IMFMediaEvent*>(0x1);
    EXPECT_HR(MFCreateMediaEvent(MEStreamStarted, GUID_NULL, S_OK, nullptr, &event), kPlanned);
    EXPECT_EQ(event, nullptr);
}

TEST_F(EventFaults, QueueingFailsWithoutQueuingOrHolding) {
    auto object = CountedObject::Create();
    ComPtr<IMFMediaEvent> ready;
    ASSERT_HR(MFCreateMediaEvent(MEStreamStarted, GUID_NULL, S_OK, nullptr, ready.Put()), S_OK);
    PROPVARIANT number;
    PropVariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 5;

    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
    };
    // The last two rows fail a step inside QueueEventParamUnk, creating the event and copying the
    // object into it. The inner code must come out unchanged, and the partly built event must let
    // go of the object.
    const Case cases[] = {
        {"IMFMediaEventQueue::QueueEvent", [&] { return queue_->QueueEvent(ready.Get()); }},
        {"IMFMediaEventQueue::QueueEventParamVar",
         [&] { return queue_->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, &number); }},
        {"IMFMediaEventQueue::QueueEventParamUnk",
         [&] { return queue_->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()); }},
        {"MFCreateMediaEvent",
         [&] { return queue_->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()); }},
        {"PropVariantCopy",
         [&] { return queue_->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        seams::FailCall(c.operation, 1, kPlanned);
        EXPECT_HR(c.call(), kPlanned);
        ExpectQueueUntouched();
        // Both counts are checked on every row, whichever object the row uses; 1 is the test's own
        // reference.
        EXPECT_REF(object.Get(), 1);
        EXPECT_REF(ready.Get(), 1);
        EXPECT_HR(c.call(), S_OK);  // the plan fired once
        ComPtr<IMFMediaEvent> event;
        // Takes the event out again so that the next row starts with an empty queue. Releasing it
        // at the end of the row also brings ready back to 1.
        EXPECT_HR(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), S_OK);
    }
}

TEST_F(EventFaults, FailedGetEventLeavesTheEventQueued) {
    ASSERT_HR(queue_->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr), S_OK);
    seams::FailCall("IMFMediaEventQueue::GetEvent", 1, kPlanned);
    ComPtr<IMFMediaEvent> event;
    EXPECT_HR(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), kPlanned);
    EXPECT_FALSE(event);
    // The plan is used up, so this read reaches the queue and must find the event that the failed
    // one left there.
    EXPECT_HR(queue_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), S_OK);
    ASSERT_TRUE(event);
    MediaEventType type = MEUnknown;
    EXPECT_HR(event->GetType(&type), S_OK);
    EXPECT_EQ(type, static_cast<MediaEventType>(MEStreamStopped));
}

TEST_F(EventFaults, FailedBeginGetEventMakesNoRequestAndHoldsNothing) {
    auto callback = RecordingCallback::Create(nullptr, false);
    auto state = CountedObject::Create();
    // The names fail the request itself, the creation of its result and its work item. The queue
    // is empty, so the last row requires a work-item failure to come out of BeginGetEvent and not
    // later, when an event arrives and the caller can no longer be told.
    for (const char* operation :
         {"IMFMediaEventQueue::BeginGetEvent", "MFCreateAsyncResult", "MFPutWorkItem"}) {
        SCOPED_TRACE(operation);
        seams::FailCall(operation, 1, kPlanned);
        EXPECT_HR(queue_->BeginGetEvent(callback.Get(), state.Get()), kPlanned);
        ExpectQueueUntouched();
        // No waiting is needed for these counts: a refused request starts no callback, so no other
        // thread should hold a reference.
        EXPECT_REF(callback->Unknown(), 1);
        EXPECT_REF(state.Get(), 1);
    }
}

TEST_F(EventFaults, FailedEndGetEventCanBeRepeated) {
    // Without a queue of its own the callback leaves EndGetEvent to the test, which can then call
    // it twice with one result.
    auto callback = RecordingCallback::Create(nullptr, false);
    ASSERT_HR(queue_->BeginGetEvent(callback.Get(), nullptr), S_OK);
    ASSERT_HR(queue_->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr), S_OK);
    ASSERT_TRUE(callback->WaitForInvocations(1));
    ComPtr<IMFAsyncResult> result = callback->TakeLastResult();

    seams::FailCall("IMFMediaEventQueue::EndGetEvent", 1, kPlanned);
    ComPtr<IMFMediaEvent> event;
    EXPECT_HR(queue_->EndGetEvent(result.Get(), event.Put()), kPlanned);
    EXPECT_FALSE(event);
    // Only a successful EndGetEvent uses up the result, so the same one must still fetch the event
    // here.
    EXPECT_HR(queue_->EndGetEvent(result.Get(), event.Put()), S_OK);
    EXPECT_TRUE(event);
}

TEST_F(EventFaults, FailedGetValueWritesNothing) {
    auto object = CountedObject::Create();
    ComPtr<IMFMediaEvent> event;
    PROPVARIANT holding;
    PropVariantInit(&holding);
    holding.vt = VT_UNKNOWN;
    holding.punkVal = object.Get();
    ASSERT_HR(MFCreateMediaEvent(MENewStream, GUID_NULL, S_OK, &holding, event.Put()), S_OK);
    // holding only borrows the pointer, so the second reference belongs to the copy inside the
    // event.
    EXPECT_REF(object.Get(), 2);

    // Fails GetValue first as a whole and then at the copy it makes. value stays VT_EMPTY both
    // times, so there is nothing to clear.
    for (const char* operation : {"IMFMediaEvent::GetValue", "PropVariantCopy"}) {
        SCOPED_TRACE(operation);
        seams::FailCall(operation, 1, kPlanned);
        PROPVARIANT value;
        PropVariantInit(&value);
        EXPECT_HR(event->GetValue(&value), kPlanned);
        EXPECT_EQ(value.vt, VT_EMPTY);
        EXPECT_REF(object.Get(), 2);
    }
    event = nullptr;
    EXPECT_REF(object.Get(), 1);
}

}  // namespace
