// The queue under concurrent writers, readers and Shutdown (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/platform/events/test_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComPtr;
using velmora::kest::testing::CountedObject;
using velmora::kest::testing::RecordingCallback;

// The total is 4 * 250 = 1000 events, and the tests below wait for exactly that many.
constexpr LONG kWriters = 4;
// Must stay at or below 1000, because an event's number is writer * 1000 + index and a larger
// index would run into the next writer's range.
constexpr LONG kPerWriter = 250;

// The PROPVARIANT lives on this stack frame and is passed by address. VT_I4 owns no memory, so no
// PropVariantClear is needed afterwards.
HRESULT QueueNumber(IMFMediaEventQueue* queue, LONG number) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, &value);
}

// The lambdas capture the raw queue pointer and take no reference, so the caller must join the
// threads before it lets go of the queue. Writer 2 sends 2000, 2001 and so on up to 2249.
std::vector<std::thread> StartWriters(IMFMediaEventQueue* queue) {
    std::vector<std::thread> writers;
    for (LONG w = 0; w < kWriters; ++w) {
        writers.emplace_back([queue, w] {
            for (LONG i = 0; i < kPerWriter; ++i)
                EXPECT_HR(QueueNumber(queue, w * 1000 + i), S_OK);
        });
    }
    return writers;
}

// Each writer's events arrive whole and in its own order, whatever the interleaving.
void ExpectEveryWriterInOrder(const std::vector<LONG>& values) {
    // A lost or doubled event shows here first, and ASSERT stops before the per-value checks add
    // noise.
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kWriters * kPerWriter));
    std::vector<LONG> next(kWriters, 0);
    for (LONG value : values) {
        LONG writer = value / 1000;
        ASSERT_GE(writer, 0);
        ASSERT_LT(writer, kWriters);
        EXPECT_EQ(value % 1000, next[writer]);
        // Continues from the value seen, not from the one expected, so a single gap gives one
        // failure and not one for each later event. After 2006, next[2] is 7 and 2007 must be that
        // writer's next value.
        next[writer] = value % 1000 + 1;
    }
}

TEST(EventQueueThreads, WritersAndOneBlockingReader) {
    ComPtr<IMFMediaEventQueue> queue;
    ASSERT_HR(MFCreateEventQueue(queue.Put()), S_OK);
    std::vector<LONG> values;
    // Started before the writers, so GetEvent with flags 0 can find the queue empty and has to
    // block until an event comes. A failed ASSERT leaves only this lambda, and the size check
    // after the join then reports the shortfall.
    std::thread reader([&] {
        for (LONG n = 0; n < kWriters * kPerWriter; ++n) {
            ComPtr<IMFMediaEvent> event;
            ASSERT_HR(queue->GetEvent(0, event.Put()), S_OK);
            PROPVARIANT value;
            PropVariantInit(&value);
            ASSERT_HR(event->GetValue(&value), S_OK);
            values.push_back(value.lVal);
        }
    });
    // The range-for keeps the returned vector alive until the loop ends, so each thread is joined
    // before its std::thread is destroyed.
    for (std::thread& writer : StartWriters(queue.Get()))
        writer.join();
    reader.join();

    ExpectEveryWriterInOrder(values);
    ComPtr<IMFMediaEvent> event;
    // All 1000 events have been read, so a blocking call would hang here; NO_WAIT proves that
    // nothing is left over.
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_NO_EVENTS_AVAILABLE);
    EXPECT_HR(queue->Shutdown(), S_OK);
}

TEST(EventQueueThreads, WritersAndACallbackReader) {
    ComPtr<IMFMediaEventQueue> queue;
    ASSERT_HR(MFCreateEventQueue(queue.Put()), S_OK);
    auto callback = RecordingCallback::Create(queue.Get(), true);
    // Only the first request is made here. The callback makes each following one itself from
    // Invoke, so one request at a time is outstanding and the recorded order is the queue's order.
    ASSERT_HR(queue->BeginGetEvent(callback.Get(), nullptr), S_OK);
    for (std::thread& writer : StartWriters(queue.Get()))
        writer.join();
    ASSERT_TRUE(callback->WaitForInvocations(kWriters * kPerWriter));

    std::vector<LONG> values;
    for (const auto& call : callback->Invocations()) {
        EXPECT_HR(call.endResult, S_OK);
        values.push_back(call.value);
    }
    ExpectEveryWriterInOrder(values);
    EXPECT_HR(queue->Shutdown(), S_OK);
    // The callback subscribed again after the last event, and that open request still holds it.
    // Shutdown has to end the request; the count is polled because the release may happen on
    // another thread.
    EXPECT_TRUE(callback->WaitForCount(1));
}

TEST(EventQueueThreads, ShutdownDuringWritesEndsThemCleanly) {
    ComPtr<IMFMediaEventQueue> queue;
    ASSERT_HR(MFCreateEventQueue(queue.Put()), S_OK);
    auto object = CountedObject::Create();
    std::atomic<int> started{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            started.fetch_add(1);
            HRESULT hr = S_OK;
            // Has no count of its own: the loop ends only when the queue returns something other
            // than S_OK, which must be the shutdown code.
            while (hr == S_OK)
                hr = queue->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, object.Get());
            EXPECT_HR(hr, MF_E_SHUTDOWN);
        });
    }
    // Shutdown waits until each writer thread is running, so that it lands among the writes and
    // not before them.
    while (started.load() < kWriters)
        std::this_thread::yield();
    EXPECT_HR(queue->Shutdown(), S_OK);
    for (std::thread& writer : writers)
        writer.join();
    // Nobody reads these events, so each one queued still held the object. The queue itself is
    // alive here, which means Shutdown, not destruction, has to give those references back.
    EXPECT_REF(object.Get(), 1);
}

}  // namespace
