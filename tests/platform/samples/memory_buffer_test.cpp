// MFCreateMemoryBuffer: one fixed block, reached through Lock, with a checked current length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComPtr;

// A failure is recorded but does not stop the test, since ASSERT cannot be used in a function that
// returns a value.
ComPtr<IMFMediaBuffer> NewBuffer(DWORD maxLength) {
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_HR(MFCreateMemoryBuffer(maxLength, buffer.Put()), S_OK);
    return buffer;
}

TEST(MemoryBuffer, LockReachesTheSameMemoryEveryTimeAndMayNest) {
    ComPtr<IMFMediaBuffer> buffer = NewBuffer(64);
    BYTE* first = nullptr;
    DWORD maxLength = 0;
    // Not zero, so the expected 0 must have been written by Lock.
    DWORD current = 99;
    ASSERT_HR(buffer->Lock(&first, &maxLength, &current), S_OK);
    EXPECT_EQ(maxLength, 64u);
    EXPECT_EQ(current, 0u);
    std::memcpy(first, "kest", 4);
    EXPECT_HR(buffer->Unlock(), S_OK);
    // Writing through the locked pointer does not change the current length; it has to be set
    // separately, and the next Lock then reports 4.
    ASSERT_HR(buffer->SetCurrentLength(4), S_OK);

    BYTE* again = nullptr;
    ASSERT_HR(buffer->Lock(&again, nullptr, &current), S_OK);
    BYTE* nested = nullptr;
    // A second Lock while the first is still open must succeed with the same address. Both length
    // arguments may be null.
    ASSERT_HR(buffer->Lock(&nested, nullptr, nullptr), S_OK);
    EXPECT_EQ(again, first);
    EXPECT_EQ(nested, first);
    EXPECT_EQ(current, 4u);
    EXPECT_EQ(std::memcmp(again, "kest", 4), 0);
    // One Unlock for each of the two open Locks.
    EXPECT_HR(buffer->Unlock(), S_OK);
    EXPECT_HR(buffer->Unlock(), S_OK);
    EXPECT_REF(buffer.Get(), 1);
}

// The memory is zeroed and aligned as the platform's is, so a reader trusting a current
// length nobody filled sees zeros, never stale heap bytes.
TEST(MemoryBuffer, NewMemoryIsZeroedAndAligned) {
    // Large enough that a block left unzeroed is likely to show leftover bytes.
    constexpr DWORD kLength = 3110400;
    ComPtr<IMFMediaBuffer> buffer = NewBuffer(kLength);
    BYTE* data = nullptr;
    ASSERT_HR(buffer->Lock(&data, nullptr, nullptr), S_OK);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    // Counted and checked once, so a block that is not zeroed gives one failure and not millions.
    DWORD nonZero = 0;
    for (DWORD i = 0; i < kLength; ++i)
        nonZero += data[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    buffer->Unlock();
}

TEST(MemoryBuffer, CurrentLengthStaysWithinTheMaximum) {
    // The column `after` is the current length expected once the request has been accepted or
    // refused.
    struct Case {
        DWORD maxLength;
        DWORD requested;
        HRESULT expected;
        DWORD after;
    };
    const Case cases[] = {
        {64, 0, S_OK, 0},          {64, 64, S_OK, 64},
        {64, 65, E_INVALIDARG, 7}, {64, 0xFFFFFFFF, E_INVALIDARG, 7},
        {0, 0, S_OK, 0},           {0, 1, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxLength << ", set " << c.requested);
        ComPtr<IMFMediaBuffer> buffer = NewBuffer(c.maxLength);
        // Gives the buffer a known length first, so a refused request can be seen to leave it
        // alone: with a maximum of 64, asking for 65 fails and 7 is read back. A buffer of maximum
        // 0 cannot take the 7 and stays at 0.
        if (c.maxLength >= 7) {
            ASSERT_HR(buffer->SetCurrentLength(7), S_OK);
        }
        EXPECT_HR(buffer->SetCurrentLength(c.requested), c.expected);
        DWORD current = 99;
        DWORD maxLength = 99;
        EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
        EXPECT_HR(buffer->GetMaxLength(&maxLength), S_OK);
        EXPECT_EQ(current, c.after);
        EXPECT_EQ(maxLength, c.maxLength);
    }
}

TEST(MemoryBuffer, NullOutArgumentsAreRefused) {
    ComPtr<IMFMediaBuffer> buffer = NewBuffer(16);
    DWORD length = 0;
    // The data pointer is the one out argument that Lock insists on; the lengths are optional, as
    // the nesting test shows.
    EXPECT_HR(buffer->Lock(nullptr, &length, &length), E_POINTER);
    EXPECT_HR(buffer->GetCurrentLength(nullptr), E_POINTER);
    EXPECT_HR(buffer->GetMaxLength(nullptr), E_POINTER);
    EXPECT_HR(MFCreateMemoryBuffer(16, nullptr), E_POINTER);
    CHECK_INTERFACE(buffer.Get(), IID_IMFMediaBuffer, true);
    // Unlike a sample, a plain buffer carries no attributes.
    CHECK_INTERFACE(buffer.Get(), IID_IMFAttributes, false);
}

}  // namespace
