// MFCreateSample: the buffers it holds, how it joins and copies them (also from buffers that
// misreport their lengths), and its use from several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComObject;
using velmora::kest::ComPtr;
using velmora::kest::Implements;

ComPtr<IMFSample> NewSample() {
    ComPtr<IMFSample> sample;
    EXPECT_HR(MFCreateSample(sample.Put()), S_OK);
    return sample;
}

// Makes the valid length the size of `bytes` and the capacity the larger of that and `maxLength`.
// BufferWith("abc", 16) has 3 valid bytes with room for 16, and BufferWith("", 5) is empty with
// room for 5.
ComPtr<IMFMediaBuffer> BufferWith(const std::string& bytes, DWORD maxLength = 0) {
    ComPtr<IMFMediaBuffer> buffer;
    DWORD length = static_cast<DWORD>(bytes.size());
    EXPECT_HR(MFCreateMemoryBuffer(maxLength > length ? maxLength : length, buffer.Put()), S_OK);
    BYTE* data = nullptr;
    EXPECT_HR(buffer->Lock(&data, nullptr, nullptr), S_OK);
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    // Without this the buffer would count as empty, because copying bytes in does not move the
    // current length.
    EXPECT_HR(buffer->SetCurrentLength(length), S_OK);
    return buffer;
}

std::string ContentOf(IMFMediaBuffer* buffer) {
    BYTE* data = nullptr;
    DWORD length = 0;
    EXPECT_HR(buffer->Lock(&data, nullptr, &length), S_OK);
    // Copied out before Unlock, after which the pointer must no longer be used. The explicit
    // length takes in just the valid bytes and does not stop at a zero byte.
    std::string bytes(reinterpret_cast<const char*>(data), length);
    buffer->Unlock();
    return bytes;
}

// A buffer of another implementation whose lengths are not to be trusted: GetCurrentLength
// says `claimed`, while Lock reports `lockedLength` valid bytes of `lockedMax`.
class MisreportingBuffer final
    : public ComObject<MisreportingBuffer,
                       Implements<IMFMediaBuffer, IID_IUnknown, IID_IMFMediaBuffer>> {
  public:
    // Only `lockedMax` bytes really exist. The other two numbers are just reported, so a claim of
    // 2 GB costs no memory, and a `lockedLength` above `lockedMax` describes bytes that are not
    // there.
    MisreportingBuffer(DWORD claimed, DWORD lockedLength, DWORD lockedMax)
        : claimed_(claimed),
          lockedLength_(lockedLength),
          lockedMax_(lockedMax),
          memory_(lockedMax, 'x') {}

    // The lengths are optional here too, as in the real buffer. Nothing is counted, so Unlock has
    // nothing to undo.
    HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* maxLength, DWORD* length) override {
        *data = memory_.data();
        if (maxLength)
            *maxLength = lockedMax_;
        if (length)
            *length = lockedLength_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override {
        *length = claimed_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* maxLength) override {
        *maxLength = lockedMax_;
        return S_OK;
    }

  private:
    const DWORD claimed_, lockedLength_, lockedMax_;
    std::vector<BYTE> memory_;
};

ComPtr<IMFMediaBuffer> Misreporting(DWORD claimed, DWORD lockedLength, DWORD lockedMax) {
    return ComPtr<IMFMediaBuffer>::Adopt(new MisreportingBuffer(claimed, lockedLength, lockedMax));
}

TEST(Sample, HoldsItsBuffersUntilTheyAreRemoved) {
    ComPtr<IMFSample> sample = NewSample();
    ComPtr<IMFMediaBuffer> buffer = BufferWith("abc");
    ASSERT_HR(sample->AddBuffer(buffer.Get()), S_OK);
    // The same buffer may be in the list twice, and each entry holds its own reference: 1 for the
    // test plus 2 makes 3.
    ASSERT_HR(sample->AddBuffer(buffer.Get()), S_OK);
    EXPECT_REF(buffer.Get(), 3);
    {
        ComPtr<IMFMediaBuffer> second;
        ASSERT_HR(sample->GetBufferByIndex(1, second.Put()), S_OK);
        EXPECT_EQ(second.Get(), buffer.Get());
        // GetBufferByIndex hands out a reference of its own, which goes back at the end of this
        // block.
        EXPECT_REF(buffer.Get(), 4);
    }
    EXPECT_HR(sample->RemoveBufferByIndex(0), S_OK);
    EXPECT_REF(buffer.Get(), 2);
    // Removing index 0 moved the other entry down to it, so index 1 no longer exists.
    EXPECT_HR(sample->RemoveBufferByIndex(1), E_INVALIDARG);
    EXPECT_HR(sample->RemoveAllBuffers(), S_OK);
    EXPECT_REF(buffer.Get(), 1);

    ASSERT_HR(sample->AddBuffer(buffer.Get()), S_OK);
    // Destroying the sample with a buffer still in it must release that buffer as well.
    sample = nullptr;
    EXPECT_REF(buffer.Get(), 1);
}

TEST(Sample, ContiguousBufferJoinsTheValidBytesInOrderAndReplacesThem) {
    ComPtr<IMFSample> sample = NewSample();
    // The first part has unused room after its 3 bytes and the second has no bytes at all. The
    // join must go by current length, giving 3 + 0 + 5 = 8 bytes; going by capacity would put
    // padding between "abc" and "defgh".
    ComPtr<IMFMediaBuffer> parts[] = {BufferWith("abc", 16), BufferWith(""), BufferWith("defgh")};
    for (auto& part : parts)
        ASSERT_HR(sample->AddBuffer(part.Get()), S_OK);

    ComPtr<IMFMediaBuffer> joined;
    ASSERT_HR(sample->ConvertToContiguousBuffer(joined.Put()), S_OK);
    EXPECT_EQ(ContentOf(joined.Get()), "abcdefgh");
    DWORD count = 0;
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // The sample has dropped its references to the parts, which shows that they were replaced and
    // not just copied.
    for (auto& part : parts)
        EXPECT_REF(part.Get(), 1);
    // One reference is the test's and one the sample's, as the joined buffer is now the sample's
    // only entry.
    EXPECT_REF(joined.Get(), 2);

    // With one buffer there is nothing to join: the buffer itself comes back.
    ComPtr<IMFMediaBuffer> again;
    ASSERT_HR(sample->ConvertToContiguousBuffer(again.Put()), S_OK);
    EXPECT_EQ(again.Get(), joined.Get());

    ComPtr<IMFSample> empty = NewSample();
    EXPECT_HR(empty->ConvertToContiguousBuffer(again.Put()), E_UNEXPECTED);
    // The earlier pointer in `again` does not survive the failed call, so a caller cannot take it
    // for a result.
    EXPECT_FALSE(again);
}

TEST(Sample, CopyToBufferChecksTheRoomFirst) {
    ComPtr<IMFSample> sample = NewSample();
    // The temporary ComPtr lets go at the end of the statement, leaving the sample as the only
    // owner.
    ASSERT_HR(sample->AddBuffer(BufferWith("abc").Get()), S_OK);
    ASSERT_HR(sample->AddBuffer(BufferWith("de").Get()), S_OK);

    // The sample holds 5 bytes and this has room for 4. "1234" must be left whole, so the refusal
    // has to come before the first part is copied.
    ComPtr<IMFMediaBuffer> small = BufferWith("1234", 4);
    EXPECT_HR(sample->CopyToBuffer(small.Get()), MF_E_BUFFERTOOSMALL);
    EXPECT_EQ(ContentOf(small.Get()), "1234");

    // Its current length is 0 and its capacity exactly 5: room is judged by the maximum length,
    // and a perfect fit is accepted. The copy also sets the current length, or ContentOf would
    // return nothing.
    ComPtr<IMFMediaBuffer> exact = BufferWith("", 5);
    EXPECT_HR(sample->CopyToBuffer(exact.Get()), S_OK);
    EXPECT_EQ(ContentOf(exact.Get()), "abcde");
}

// Copying into the sample's own first buffer moves its bytes onto themselves.
TEST(Sample, CopyToBufferMayTargetOneOfItsOwnBuffers) {
    ComPtr<IMFSample> sample = NewSample();
    // Needs the spare room, since the result is 5 bytes: "abc" stays at offset 0 and "de" lands at
    // offset 3.
    ComPtr<IMFMediaBuffer> first = BufferWith("abc", 16);
    ASSERT_HR(sample->AddBuffer(first.Get()), S_OK);
    ASSERT_HR(sample->AddBuffer(BufferWith("de").Get()), S_OK);
    EXPECT_HR(sample->CopyToBuffer(first.Get()), S_OK);
    EXPECT_EQ(ContentOf(first.Get()), "abcde");
}

// Lengths reported by a foreign buffer never let a copy write past its destination.
TEST(Sample, MisreportedLengthsNeverOverrunTheDestination) {
    struct Case {
        const char* what;
        DWORD claimed, lockedLength, lockedMax;
        HRESULT expected;
    };
    // Both cases claim 4 bytes, so with "ab" the total is 6 and fits the destination of 8. Only
    // Lock reveals the real figures: 4096 valid bytes are more than the room left, and 64 valid
    // bytes out of a maximum of 8 contradict each other. A copy must therefore check again after
    // locking.
    const Case cases[] = {
        {"grew after it was measured", 4, 4096, 4096, MF_E_BUFFERTOOSMALL},
        {"valid bytes beyond its own maximum", 4, 64, 8, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IMFSample> sample = NewSample();
        ComPtr<IMFMediaBuffer> foreign = Misreporting(c.claimed, c.lockedLength, c.lockedMax);
        ASSERT_HR(sample->AddBuffer(BufferWith("ab").Get()), S_OK);
        ASSERT_HR(sample->AddBuffer(foreign.Get()), S_OK);

        ComPtr<IMFMediaBuffer> destination = BufferWith("", 8);
        EXPECT_HR(sample->CopyToBuffer(destination.Get()), c.expected);
        ComPtr<IMFMediaBuffer> joined;
        // The join has to pass the same checks, because a buffer sized from the claimed total
        // would have just 6 bytes.
        EXPECT_HR(sample->ConvertToContiguousBuffer(joined.Put()), c.expected);
        DWORD count = 0;
        EXPECT_HR(sample->GetBufferCount(&count), S_OK);
        EXPECT_EQ(count, 2u);  // a failed join keeps the buffers
    }
}

TEST(Sample, TotalLengthThatDoesNotFitIsRefused) {
    ComPtr<IMFSample> sample = NewSample();
    // Two claims of 0x80000000 add up to 2^32, which wraps to 0 in a DWORD. Unchecked, the sample
    // would look empty and the join would allocate far too little.
    ASSERT_HR(sample->AddBuffer(Misreporting(0x80000000u, 0, 0).Get()), S_OK);
    ASSERT_HR(sample->AddBuffer(Misreporting(0x80000000u, 0, 0).Get()), S_OK);
    DWORD total = 0;
    EXPECT_HR(sample->GetTotalLength(&total), HRESULT_FROM_WIN32(534));  // arithmetic overflow
    ComPtr<IMFMediaBuffer> joined;
    EXPECT_HR(sample->ConvertToContiguousBuffer(joined.Put()), HRESULT_FROM_WIN32(534));
}

TEST(Sample, AttributesHoldTheirObjectsForTheSamplesLife) {
    constexpr GUID kKey = {0x5ab1e5a1, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    ComPtr<IMFSample> sample = NewSample();
    ComPtr<IMFMediaBuffer> token = BufferWith("t");  // any object serves as a token
    ASSERT_HR(sample->SetUnknown(kKey, token.Get()), S_OK);
    // One reference is the test's and the other belongs to the attribute.
    EXPECT_REF(token.Get(), 2);
    CHECK_INTERFACE(sample.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(sample.Get(), IID_IMFSample, true);
    // A sample holds buffers but is not one itself.
    CHECK_INTERFACE(sample.Get(), IID_IMFMediaBuffer, false);
    sample = nullptr;
    EXPECT_REF(token.Get(), 1);
}

// The threads share one sample and add the same buffer, so the final list length and the buffer's
// reference count can both be worked out exactly.
TEST(Sample, BuffersAddedFromManyThreadsAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    ComPtr<IMFSample> sample = NewSample();
    ComPtr<IMFMediaBuffer> buffer = BufferWith("abcd");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_HR(sample->AddBuffer(buffer.Get()), S_OK);
                DWORD total = 0;
                EXPECT_HR(sample->GetTotalLength(&total), S_OK);
                // Each buffer adds 4 bytes, so the total is a multiple of 4 at whatever moment it
                // is taken. The exact value depends on the other threads and cannot be checked
                // here.
                EXPECT_EQ(total % 4, 0u);
                // Mixes writes of another property with the list changes, so that different
                // setters also run against each other.
                EXPECT_HR(sample->SetSampleTime(i), S_OK);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    DWORD count = 0;
    EXPECT_HR(sample->GetBufferCount(&count), S_OK);
    EXPECT_EQ(count, static_cast<DWORD>(kThreads * kEach));
    // 4 * 200 = 800 entries plus the test's own reference make 801; a lost update in the list or
    // in the count would show as a different number.
    EXPECT_REF(buffer.Get(), kThreads * kEach + 1);
    EXPECT_HR(sample->RemoveAllBuffers(), S_OK);
    EXPECT_REF(buffer.Get(), 1);
}

}  // namespace
