// Stores and queues used from several threads at once, as the Frame Server's threads use the
// camera's: nothing is lost, and each thread's events keep their order.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// Four threads with 200 steps each give 800 items or events in total, the number both tests
// expect.
constexpr unsigned ThreadCount = 4;
// Must fit in a WORD, because KeyFor stores the index in a 16-bit field and larger values would
// wrap onto keys already used.
constexpr unsigned PerThread = 200;

// Joins every thread on the way out, also when an assertion leaves the test early.
class ThreadGroup {
  public:
    // Destroying a std::thread that is still joinable ends the program. The group must also be
    // declared after whatever its threads use, so that it is destroyed first and waits for them.
    ~ThreadGroup() { Join(); }
    template <class F>
    void Start(F&& work) {
        threads_.emplace_back(std::forward<F>(work));
    }
    void Join() {
        for (std::thread& thread : threads_) {
            // Skips threads already joined, so the destructor may follow an explicit Join.
            if (thread.joinable())
                thread.join();
        }
    }

  private:
    std::vector<std::thread> threads_;
};

// Puts the thread in the first field and the index in the second, so KeyFor(2, 5) starts with
// 0x90000002 and 5 and no two threads share a key.
GUID KeyFor(unsigned thread, unsigned index) {
    return {0x90000000u + thread, static_cast<WORD>(index), 0x4000, {0xe0, 0, 0, 0, 0, 0, 0, 1}};
}

TEST(ConcurrencyContract, WritersOnSeparateKeysLoseNothing) {
    ComPtr<IMFAttributes> store = NewAttributes();
    ASSERT_TRUE(store);
    ThreadGroup writers;
    for (unsigned t = 0; t < ThreadCount; ++t) {
        // The store is shared by reference, but t is copied, because the loop changes it while the
        // threads run.
        writers.Start([&store, t] {
            for (unsigned i = 0; i < PerThread; ++i) {
                store->SetUINT32(KeyFor(t, i), i);
                UINT32 count = 0;
                // Mixes reads with the other threads' writes. The number is ignored, since it
                // depends on timing.
                store->GetCount(&count);
            }
        });
    }
    // The count is final only once each writer has finished.
    writers.Join();

    UINT32 count = 0;
    EXPECT_HR(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, ThreadCount * PerThread);
    for (unsigned t = 0; t < ThreadCount; ++t) {
        // Samples the indices 0, 37, 74, 111, 148 and 185 of each thread, while the count above
        // covers the rest.
        for (unsigned i = 0; i < PerThread; i += 37) {
            UINT32 value = 0;
            EXPECT_HR(store->GetUINT32(KeyFor(t, i), &value), S_OK);
            EXPECT_EQ(value, i);
        }
    }
}

TEST(ConcurrencyContract, EventsFromManyThreadsKeepEachThreadsOrder) {
    ComPtr<IMFMediaEventQueue> queue;
    ASSERT_HR(MFCreateEventQueue(queue.Put()), S_OK);
    ThreadGroup producers;
    for (unsigned t = 0; t < ThreadCount; ++t) {
        producers.Start([&queue, t] {
            for (unsigned i = 0; i < PerThread; ++i) {
                PROPVARIANT value;
                PropVariantInit(&value);
                value.vt = VT_UI8;
                // Packs the thread into the upper half and the index into the lower, so thread 2
                // with index 5 gives 0x0000000200000005. The cast comes first because shifting a
                // 32-bit value by 32 bits is undefined.
                value.uhVal.QuadPart = (ULONGLONG(t) << 32) | i;
                queue->QueueEventParamVar(MEMediaSample, GUID_NULL, S_OK, &value);
            }
        });
    }

    // The index expected next from each thread. Events of different threads may interleave freely.
    std::vector<unsigned> next(ThreadCount, 0);
    for (unsigned n = 0; n < ThreadCount * PerThread; ++n) {
        ComPtr<IMFMediaEvent> event;
        // Without the no-wait flag the call blocks until an event arrives, so reading can begin
        // while the producers are still running.
        ASSERT_HR(queue->GetEvent(0, event.Put()), S_OK);
        PROPVARIANT value;
        PropVariantInit(&value);
        ASSERT_HR(event->GetValue(&value), S_OK);
        ASSERT_EQ(value.vt, VT_UI8);
        unsigned thread = static_cast<unsigned>(value.uhVal.QuadPart >> 32);
        unsigned index = static_cast<unsigned>(value.uhVal.QuadPart & 0xFFFFFFFFu);
        // Fatal, because the thread number is used as an index into next.
        ASSERT_LT(thread, ThreadCount);
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        // Continues from the index actually seen, so a single gap is reported once and not for
        // each later event.
        next[thread] = index + 1;
    }
    producers.Join();
    ComPtr<IMFMediaEvent> extra;
    // All 800 events have been taken and the producers are done, so a further one would be a
    // duplicate. The flag keeps the call from waiting forever on the empty queue.
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, extra.Put()), MF_E_NO_EVENTS_AVAILABLE);
    EXPECT_HR(queue->Shutdown(), S_OK);
}

}  // namespace
}  // namespace velmora::kest::contract
