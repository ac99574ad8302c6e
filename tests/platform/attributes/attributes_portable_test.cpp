// What only the portable store can show: planned failures of its operations, its lock
// across threads, and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "tests/platform/attributes/test_keys.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

namespace seams = ::velmora::kest::portable::testing;

// Plans are cleared before the store is made, so that a leftover one cannot fail SetUp, and again
// after the test.
class PortableAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        seams::ResetFaults();
        ASSERT_HR(MFCreateAttributes(store_.Put(), 0), S_OK);
    }
    void TearDown() override { seams::ResetFaults(); }
    ComPtr<IMFAttributes> store_;
};

TEST_F(PortableAttributes, PlannedSetterFailureLeavesTheStoreUnchanged) {
    ASSERT_HR(store_->SetGUID(TestKey(1), MFMediaType_Video), S_OK);
    seams::FailCall("IMFAttributes::SetGUID", 1, E_OUTOFMEMORY);
    // The key already holds a value, so the check below can tell a refused write from one that
    // removed or replaced the old value before failing.
    EXPECT_HR(store_->SetGUID(TestKey(1), MFVideoFormat_NV12), E_OUTOFMEMORY);
    GUID value{};
    ASSERT_HR(store_->GetGUID(TestKey(1), &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(value, MFMediaType_Video));
    EXPECT_HR(store_->SetGUID(TestKey(1), MFVideoFormat_NV12), S_OK);  // the plan fired once
}

TEST_F(PortableAttributes, PlannedCopyFailureReachesTheCaller) {
    ASSERT_HR(store_->SetString(TestKey(1), KEST_WIDE("text")), S_OK);
    // GetItem hands out a copy of the stored value, so a failed copy becomes its result and the
    // caller's variant stays empty.
    seams::FailCall("PropVariantCopy", 1, E_OUTOFMEMORY);
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_HR(store_->GetItem(TestKey(1), &value), E_OUTOFMEMORY);
    EXPECT_EQ(value.vt, VT_EMPTY);

    ComPtr<IMFAttributes> destination;
    ASSERT_HR(MFCreateAttributes(destination.Put(), 0), S_OK);
    // The whole-store copy has a plan of its own, separate from the copying of single values.
    seams::FailCall("IMFAttributes::CopyAllItems", 1, E_FAIL);
    EXPECT_HR(store_->CopyAllItems(destination.Get()), E_FAIL);
}

TEST_F(PortableAttributes, PlannedCreationFailureLeavesNoStore) {
    seams::FailCall("MFCreateAttributes", 1, E_OUTOFMEMORY);
    // Starts as a non-null pointer so that the reset to null can be seen. It is only an alias:
    // store_ keeps the reference, and overwriting the alias leaks nothing.
    IMFAttributes* created = store_.Get();
    EXPECT_HR(MFCreateAttributes(&created, 4), E_OUTOFMEMORY);
    EXPECT_EQ(created, nullptr);
    seams::FailCall("MFCreateMediaType", 1, E_OUTOFMEMORY);
    // The cast only supplies some non-null value; nothing is called through this pointer.
    IMFMediaType* type = reinterpret_cast<IMFMediaType*>(store_.Get());
    EXPECT_HR(MFCreateMediaType(&type), E_OUTOFMEMORY);
    EXPECT_EQ(type, nullptr);
}

// Two locks need two unlocks, and the store stays usable to its holder in between. The third
// unlock has nothing left to release and is refused.
TEST_F(PortableAttributes, LockStoreNestsOnTheHoldingThread) {
    ASSERT_HR(store_->LockStore(), S_OK);
    ASSERT_HR(store_->LockStore(), S_OK);
    EXPECT_HR(store_->SetUINT32(TestKey(1), 1), S_OK);
    UINT32 count = 0;
    EXPECT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_HR(store_->UnlockStore(), S_OK);
    EXPECT_HR(store_->UnlockStore(), S_OK);
    // A lock this thread does not hold is not released.
    EXPECT_HR(store_->UnlockStore(), E_UNEXPECTED);
}

TEST_F(PortableAttributes, AnotherThreadWaitsWhileTheStoreIsLocked) {
    ASSERT_HR(store_->LockStore(), S_OK);
    std::atomic<bool> started{false};
    std::atomic<bool> written{false};
    std::atomic<HRESULT> unlockFromOther{S_OK};
    std::thread other([&] {
        // Tried while the main thread holds the lock: it must be refused, or the write below would
        // get through.
        unlockFromOther = store_->UnlockStore();
        // Set after the refused unlock and just before the write, so the main thread starts
        // watching only when the write is next.
        started = true;
        store_->SetUINT32(TestKey(1), 1);
        written = true;
    });
    while (!started)
        std::this_thread::yield();
    // Gives the other thread many chances to run; if the lock did not hold it back, its write
    // would most likely show by now.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(written);
    // 99 is a value the store cannot have, so the 0 below must come from GetCount.
    UINT32 count = 99;
    EXPECT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Has to come before join: the other thread is waiting for this lock and would never end.
    EXPECT_HR(store_->UnlockStore(), S_OK);
    other.join();
    EXPECT_TRUE(written);
    EXPECT_HR(unlockFromOther.load(), E_UNEXPECTED);
}

TEST_F(PortableAttributes, ConcurrentWritersAndReadersKeepEveryItem) {
    constexpr int kThreads = 4;
    constexpr int kKeysPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeysPerThread; ++k) {
                // Each thread writes a range of its own: thread 0 has numbers 0 to 49 and thread 3
                // has 150 to 199, 200 different keys in all. A smaller count at the end means that
                // a write was lost.
                const GUID key = TestKey(static_cast<std::uint32_t>(t * kKeysPerThread + k));
                store_->SetString(key, KEST_WIDE("value"));
                LPWSTR text = nullptr;
                UINT32 length = 0;
                // The string is allocated for the caller, who must free it; on failure there is
                // nothing to free.
                if (SUCCEEDED(store_->GetAllocatedString(key, &text, &length)))
                    CoTaskMemFree(text);
                // Copies the whole store while other threads are adding to it, so reading all
                // items overlaps with writing.
                ComPtr<IMFAttributes> copy;
                if (SUCCEEDED(MFCreateAttributes(copy.Put(), 0)))
                    store_->CopyAllItems(copy.Get());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    UINT32 count = 0;
    ASSERT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, static_cast<UINT32>(kThreads * kKeysPerThread));
}

TEST_F(PortableAttributes, CopyingAStoreIntoItselfKeepsItsItems) {
    // Wine's mfplat empties a store copied into itself; the portable store copies first.
    ASSERT_HR(store_->SetUINT32(TestKey(1), 1), S_OK);
    ASSERT_HR(store_->SetUINT32(TestKey(2), 2), S_OK);
    // Clearing the destination before reading the source would lose everything here, as both are
    // the same store; the two items must remain.
    EXPECT_HR(store_->CopyAllItems(store_.Get()), S_OK);
    UINT32 count = 0;
    ASSERT_HR(store_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
}

TEST_F(PortableAttributes, NullArgumentsAreRefused) {
    // Wine's mfplat crashes on most of these; the portable store answers E_POINTER.
    EXPECT_HR(store_->GetCount(nullptr), E_POINTER);
    // The key is not in the store either, so the answer shows that the pointer is checked before a
    // missing key is reported.
    EXPECT_HR(store_->GetUINT32(TestKey(1), nullptr), E_POINTER);
    EXPECT_HR(store_->SetString(TestKey(1), nullptr), E_POINTER);
    // A null pointer together with a size of 3, so there are bytes to read but nowhere to read
    // them from.
    EXPECT_HR(store_->SetBlob(TestKey(1), nullptr, 3), E_POINTER);
    EXPECT_HR(store_->CopyAllItems(nullptr), E_POINTER);
    BOOL result;
    EXPECT_HR(store_->Compare(nullptr, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &result), E_POINTER);
    EXPECT_HR(MFCreateAttributes(nullptr, 0), E_POINTER);
}

}  // namespace
}  // namespace velmora::kest::testing
