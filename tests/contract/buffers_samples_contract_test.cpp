// Memory buffers and samples: lengths and locking, time stamps, buffer lists, making one
// contiguous buffer, copying out, and the objects a sample carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// Returns the valid bytes of a buffer as text. A failed lock gives a marker that matches none of
// the expected contents, so the comparison in the calling test fails and shows the cause.
std::string Contents(IMFMediaBuffer* buffer) {
    BYTE* data = nullptr;
    DWORD current = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &current)))
        return "<lock failed>";
    // Built from pointer and length, because the data has no terminator. The bytes are copied
    // before Unlock, after which the pointer should no longer be used.
    std::string text(reinterpret_cast<const char*>(data), current);
    buffer->Unlock();
    return text;
}

TEST(BufferContract, LengthsAndLocking) {
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(MFCreateMemoryBuffer(16, buffer.Put()), S_OK);
    DWORD max = 0;
    // A starting value other than zero, so the zero expected from a new buffer must come from the
    // call.
    DWORD current = 99;
    EXPECT_HR(buffer->GetMaxLength(&max), S_OK);
    EXPECT_EQ(max, 16u);
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 0u);

    // One byte more than the capacity is refused, while the next line shows that the full capacity
    // is allowed.
    EXPECT_HR(buffer->SetCurrentLength(17), E_INVALIDARG);
    EXPECT_HR(buffer->SetCurrentLength(16), S_OK);
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 16u);
    // Makes the current length differ from the capacity, so the Lock below cannot pass with its
    // two length outputs swapped.
    EXPECT_HR(buffer->SetCurrentLength(5), S_OK);

    BYTE* data = nullptr;
    max = 0;
    current = 0;
    ASSERT_HR(buffer->Lock(&data, &max, &current), S_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(max, 16u);
    EXPECT_EQ(current, 5u);
    // Fills all 16 bytes although the current length is 5. The whole capacity may be written under
    // a lock, and writing does not change the length: Contents still returns "01234" at the end.
    std::memcpy(data, "0123456789abcdef", 16);
    EXPECT_HR(buffer->Unlock(), S_OK);

    // The memory and its contents stay the buffer's own from one lock to the next.
    BYTE* again = nullptr;
    // Both length outputs are optional, so a caller that knows the sizes can ask for the pointer
    // alone.
    ASSERT_HR(buffer->Lock(&again, nullptr, nullptr), S_OK);
    EXPECT_EQ(again, data);
    EXPECT_EQ(std::memcmp(again, "0123456789abcdef", 16), 0);
    EXPECT_HR(buffer->Unlock(), S_OK);
    EXPECT_EQ(Contents(buffer.Get()), "01234");
}

TEST(SampleContract, TimesAreMissingUntilSet) {
    ComPtr<IMFSample> sample;
    ASSERT_HR(MFCreateSample(sample.Put()), S_OK);
    // A sample is an attribute store as well, which AttachedObjectsLiveAsLongAsTheSample depends
    // on.
    CHECK_INTERFACE(sample.Get(), IID_IMFAttributes, true);
    LONGLONG time = -1;
    // An unset time is an error of its own and not a time of zero, which would be a valid stamp.
    // Time and duration report different codes.
    EXPECT_HR(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
    EXPECT_HR(sample->GetSampleDuration(&time), MF_E_NO_SAMPLE_DURATION);

    // Two different numbers, so a sample that mixed up its time and duration would be noticed.
    EXPECT_HR(sample->SetSampleTime(1234567), S_OK);
    EXPECT_HR(sample->SetSampleDuration(166666), S_OK);
    EXPECT_HR(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, 1234567);
    EXPECT_HR(sample->GetSampleDuration(&time), S_OK);
    EXPECT_EQ(time, 166666);
}

TEST(SampleContract, BufferListAndTotalLength) {
    ComPtr<IMFSample> sample;
    ASSERT_HR(MFCreateSample(sample.Put()), S_OK);
    ComPtr<IMFMediaBuffer> first = NewBuffer(8, "abc");
    ComPtr<IMFMediaBuffer> second = NewBuffer(8, "defgh");
    ASSERT_TRUE(first && second);

    DWORD count = 99;
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
#ifndef _WIN32
    // Wine 8's AddBuffer dereferences a null buffer instead of refusing it.
    EXPECT_HR(sample->AddBuffer(nullptr), E_INVALIDARG);
#endif
    ComPtr<IMFMediaBuffer> read;
    // With no buffers in the list, even index 0 is out of range.
    EXPECT_HR(sample->GetBufferByIndex(0, read.Put()), E_INVALIDARG);

    EXPECT_HR(sample->AddBuffer(first.Get()), S_OK);
    EXPECT_HR(sample->AddBuffer(second.Get()), S_OK);
    // The sample holds its own reference next to the test's pointer.
    EXPECT_REF(first.Get(), 2);
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_HR(sample->GetBufferByIndex(1, read.Put()), S_OK);
    EXPECT_EQ(read.Get(), second.Get());
    // Gives up the extra reference to the second buffer, since the check after RemoveAllBuffers
    // expects the test's own pointer to be the last.
    read = nullptr;
    DWORD total = 0;
    EXPECT_HR(sample->GetTotalLength(&total), S_OK);
    // Adds up the current lengths, 3 for "abc" and 5 for "defgh", and not the capacities, which
    // would give 16.
    EXPECT_EQ(total, 8u);

    EXPECT_HR(sample->RemoveBufferByIndex(0), S_OK);
    EXPECT_REF(first.Get(), 1);
    EXPECT_HR(sample->GetTotalLength(&total), S_OK);
    // What remains is "defgh", and the sample has given back its reference to the removed buffer.
    EXPECT_EQ(total, 5u);
    EXPECT_HR(sample->RemoveAllBuffers(), S_OK);
    EXPECT_REF(second.Get(), 1);
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST(SampleContract, ConvertToContiguousBufferJoinsBuffersIntoOne) {
    ComPtr<IMFSample> sample;
    ASSERT_HR(MFCreateSample(sample.Put()), S_OK);
    ComPtr<IMFMediaBuffer> first = NewBuffer(8, "abc");
    ComPtr<IMFMediaBuffer> second = NewBuffer(8, "defgh");
    ASSERT_TRUE(first && second);

    ComPtr<IMFMediaBuffer> joined;
    // There is nothing to join in an empty sample, which is an error and not an empty buffer. The
    // output stays null.
    EXPECT_HR(sample->ConvertToContiguousBuffer(joined.Put()), E_UNEXPECTED);
    EXPECT_FALSE(joined);

    ASSERT_HR(sample->AddBuffer(first.Get()), S_OK);
    // A single buffer is already contiguous and is handed out itself.
    ASSERT_HR(sample->ConvertToContiguousBuffer(joined.Put()), S_OK);
    EXPECT_EQ(joined.Get(), first.Get());
    // Held by first, by the sample's list and by joined, which shows that no copy was made.
    EXPECT_REF(first.Get(), 3);
    // Released here so that it does not count in the reference checks at the end of the test.
    joined = nullptr;

    ASSERT_HR(sample->AddBuffer(second.Get()), S_OK);
    ASSERT_HR(sample->ConvertToContiguousBuffer(joined.Put()), S_OK);
    ASSERT_TRUE(joined);
    EXPECT_NE(joined.Get(), first.Get());
    // The contents are joined in list order and without gaps: the five unused bytes of the first
    // buffer are not carried over.
    EXPECT_EQ(Contents(joined.Get()), "abcdefgh");
    // The sample now holds the joined buffer alone.
    DWORD count = 0;
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<IMFMediaBuffer> held;
    EXPECT_HR(sample->GetBufferByIndex(0, held.Put()), S_OK);
    EXPECT_EQ(held.Get(), joined.Get());
    // The sample has let go of both original buffers, so the test's pointers are the remaining
    // owners.
    EXPECT_REF(first.Get(), 1);
    EXPECT_REF(second.Get(), 1);
}

TEST(SampleContract, CopyToBufferNeedsRoomForTheWholeSample) {
    ComPtr<IMFSample> sample;
    ASSERT_HR(MFCreateSample(sample.Put()), S_OK);
    ComPtr<IMFMediaBuffer> first = NewBuffer(8, "abc");
    ComPtr<IMFMediaBuffer> second = NewBuffer(8, "defgh");
    ASSERT_TRUE(first && second);
    ASSERT_HR(sample->AddBuffer(first.Get()), S_OK);
    ASSERT_HR(sample->AddBuffer(second.Get()), S_OK);

    // The sample holds 3 + 5 = 8 bytes, so a capacity of 7 is one too small.
    ComPtr<IMFMediaBuffer> small = NewBuffer(7, "");
    ASSERT_TRUE(small);
    EXPECT_HR(sample->CopyToBuffer(small.Get()), MF_E_BUFFERTOOSMALL);
    // Created with a length of zero. Contents reads just the current length, so finding all eight
    // characters there shows that the copy also set the length.
    ComPtr<IMFMediaBuffer> exact = NewBuffer(8, "");
    ASSERT_TRUE(exact);
    EXPECT_HR(sample->CopyToBuffer(exact.Get()), S_OK);
    EXPECT_EQ(Contents(exact.Get()), "abcdefgh");
    DWORD count = 0;
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    // Copying leaves the sample's list as it was, unlike ConvertToContiguousBuffer, which replaces
    // it.
    EXPECT_EQ(count, 2u);
}

TEST(SampleContract, AttachedObjectsLiveAsLongAsTheSample) {
    ComPtr<PlainObject> token = PlainObject::Create();
    ComPtr<IMFMediaBuffer> buffer = NewBuffer(4, "ab");
    ASSERT_TRUE(buffer);
    {
        // The sample lives in this inner block so that its destruction can be observed through
        // token and buffer, which outlive it.
        ComPtr<IMFSample> sample;
        ASSERT_HR(MFCreateSample(sample.Put()), S_OK);
        ASSERT_HR(sample->AddBuffer(buffer.Get()), S_OK);
        ComPtr<IUnknown> read;
        EXPECT_HR(sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, read.PutVoid()),
                  MF_E_ATTRIBUTENOTFOUND);
        ASSERT_HR(sample->SetUnknown(MFSampleExtension_Token, token.Get()), S_OK);
        EXPECT_REF(token.Get(), 2);
        EXPECT_HR(sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, read.PutVoid()), S_OK);
        EXPECT_EQ(read.Get(), static_cast<IUnknown*>(token.Get()));
        // Held by token, by the sample's attribute and by read.
        EXPECT_REF(token.Get(), 3);
    }
    // Leaving the block ended both read and the sample. The sample released its attribute and its
    // buffer list, although neither was cleared explicitly.
    EXPECT_REF(token.Get(), 1);
    EXPECT_REF(buffer.Get(), 1);
}

}  // namespace
}  // namespace velmora::kest::contract
