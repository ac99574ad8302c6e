// Every fallible operation of buffers, samples and descriptors fails on request with the
// planned code, writes null where it creates, and leaves its object as it was.
#include <gtest/gtest.h>

#include <functional>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComPtr;
namespace seams = velmora::kest::portable::testing;

// The top bit is set, so FAILED() holds for it, and it differs from each code the tests below
// expect of a working call. A match therefore shows that the planned failure came through and not
// a genuine one.
constexpr HRESULT kPlanned = KEST_HRESULT(0x8004CAFE);

// Builds a small chain for each test: type_ is listed in stream_, handler_ is obtained from
// stream_, and stream_ is listed in presentation_. The sample and the buffer start out
// unconnected, so a test can count references from a known state.
class SampleFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before the creating calls below: they are among the operations the tests
        // fail by name, so a leftover plan would break the set-up itself.
        seams::ResetFaults();
        ASSERT_HR(MFCreateMemoryBuffer(16, buffer_.Put()), S_OK);
        ASSERT_HR(MFCreateSample(sample_.Put()), S_OK);
        ASSERT_HR(MFCreateMediaType(type_.Put()), S_OK);
        ASSERT_HR(type_->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
        // The array only lends the pointer for the call; type_ keeps its own reference.
        IMFMediaType* types[] = {type_.Get()};
        ASSERT_HR(MFCreateStreamDescriptor(0, 1, types, stream_.Put()), S_OK);
        ASSERT_HR(stream_->GetMediaTypeHandler(handler_.Put()), S_OK);
        IMFStreamDescriptor* streams[] = {stream_.Get()};
        ASSERT_HR(MFCreatePresentationDescriptor(1, streams, presentation_.Put()), S_OK);
    }
    // Also drops a plan that never fired, for instance when a test stopped early at an ASSERT.
    void TearDown() override { seams::ResetFaults(); }

    ComPtr<IMFMediaBuffer> buffer_;
    ComPtr<IMFSample> sample_;
    ComPtr<IMFMediaType> type_;
    ComPtr<IMFStreamDescriptor> stream_;
    ComPtr<IMFMediaTypeHandler> handler_;
    ComPtr<IMFPresentationDescriptor> presentation_;
};

TEST_F(SampleFaults, CreatingCallsWriteNullAndHoldNothing) {
    IMFMediaType* types[] = {type_.Get()};
    IMFStreamDescriptor* streams[] = {stream_.Get()};
    // One row per creating call. The out parameter is passed as IUnknown** so that a single loop
    // can serve every interface, and each lambda casts it back to the type its call takes. The
    // operation text must be the name under which the fault is planned.
    struct Case {
        const char* operation;
        std::function<HRESULT(IUnknown**)> call;
    };
    const Case cases[] = {
        {"MFCreateMemoryBuffer",
         [](IUnknown** out) {
             return MFCreateMemoryBuffer(8, reinterpret_cast<IMFMediaBuffer**>(out));
         }},
        {"MFCreateSample",
         [](IUnknown** out) { return MFCreateSample(reinterpret_cast<IMFSample**>(out)); }},
        {"MFCreateStreamDescriptor",
         [&](IUnknown** out) {
             return MFCreateStreamDescriptor(0, 1, types,
                                             reinterpret_cast<IMFStreamDescriptor**>(out));
         }},
        {"MFCreatePresentationDescriptor",
         [&](IUnknown** out) {
             return MFCreatePresentationDescriptor(
                 1, streams, reinterpret_cast<IMFPresentationDescriptor**>(out));
         }},
        {"IMFPresentationDescriptor::Clone",
         [&](IUnknown** out) {
             return presentation_->Clone(reinterpret_cast<IMFPresentationDescriptor**>(out));
         }},
        {"IMFStreamDescriptor::GetMediaTypeHandler",
         [&](IUnknown** out) {
             return stream_->GetMediaTypeHandler(reinterpret_cast<IMFMediaTypeHandler**>(out));
         }},
        {"IMFMediaTypeHandler::GetMediaTypeByIndex",
         [&](IUnknown** out) {
             return handler_->GetMediaTypeByIndex(0, reinterpret_cast<IMFMediaType**>(out));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        seams::FailCall(c.operation, 1, kPlanned);
        // A non-null marker that is never dereferenced. If the failing call left its out parameter
        // alone, made would still be 0x1 and the null check below would fail.
        IUnknown* made = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_HR(c.call(&made), kPlanned);
        EXPECT_EQ(made, nullptr);
        // Lives for one round only, so what the repeated call made is released before the
        // references are counted after the loop.
        ComPtr<IUnknown> second;
        EXPECT_HR(c.call(second.Put()), S_OK);  // the plan fired once
    }
    // Nothing the failed or the repeated calls made holds on: the test and the descriptors
    // of SetUp are left.
    EXPECT_REF(type_.Get(), 2);
    // One reference is the test's own stream_, the other is held through the presentation
    // descriptor.
    EXPECT_REF(stream_.Get(), 2);
}

TEST_F(SampleFaults, FailedCallsLeaveTheirObjectAsItWas) {
    // Pairs a setter with a check that reads the same state back through a getter. The getter has
    // no plan of its own, so it answers for real.
    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
        std::function<void()> expectUnchanged;
    };
    const Case cases[] = {
        {"IMFMediaBuffer::SetCurrentLength", [&] { return buffer_->SetCurrentLength(8); },
         [&] {
             // Preset to 99 so that the expected 0 must have been written by the getter. A length
             // of 8 fits the 16-byte buffer, so only the plan can refuse it.
             DWORD length = 99;
             EXPECT_HR(buffer_->GetCurrentLength(&length), S_OK);
             EXPECT_EQ(length, 0u);
         }},
        {"IMFSample::AddBuffer", [&] { return sample_->AddBuffer(buffer_.Get()); },
         [&] {
             DWORD count = 99;
             EXPECT_HR(sample_->GetBufferCount(&count), S_OK);
             EXPECT_EQ(count, 0u);
             // Only buffer_ itself is left as owner: the failed AddBuffer must not keep a
             // reference.
             EXPECT_REF(buffer_.Get(), 1);
         }},
        {"IMFSample::SetSampleTime", [&] { return sample_->SetSampleTime(10); },
         [&] {
             // An unset time is reported by the result code, so that code and not the value proves
             // that 10 was not stored.
             LONGLONG time = 0;
             EXPECT_HR(sample_->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
         }},
        {"IMFSample::SetSampleDuration", [&] { return sample_->SetSampleDuration(10); },
         [&] {
             LONGLONG duration = 0;
             EXPECT_HR(sample_->GetSampleDuration(&duration), MF_E_NO_SAMPLE_DURATION);
         }},
        {"IMFSample::SetSampleFlags", [&] { return sample_->SetSampleFlags(3); },
         [&] {
             DWORD flags = 99;
             EXPECT_HR(sample_->GetSampleFlags(&flags), S_OK);
             EXPECT_EQ(flags, 0u);
         }},
        {"IMFMediaTypeHandler::SetCurrentMediaType",
         [&] { return handler_->SetCurrentMediaType(type_.Get()); },
         [&] {
             ComPtr<IMFMediaType> current;
             // Listing type_ in the descriptor does not make it current, so after the failed call
             // there is still no current type.
             EXPECT_HR(handler_->GetCurrentMediaType(current.Put()), MF_E_NOT_INITIALIZED);
         }},
        {"IMFPresentationDescriptor::SelectStream", [&] { return presentation_->SelectStream(0); },
         [&] {
             // Starts as TRUE so that the FALSE checked below has to come from the call.
             BOOL selected = TRUE;
             ComPtr<IMFStreamDescriptor> descriptor;
             EXPECT_HR(presentation_->GetStreamDescriptorByIndex(0, &selected, descriptor.Put()),
                       S_OK);
             EXPECT_FALSE(selected);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        seams::FailCall(c.operation, 1, kPlanned);
        EXPECT_HR(c.call(), kPlanned);
        c.expectUnchanged();
    }
}

// The join creates a buffer of its own; when that fails the sample keeps its buffers.
TEST_F(SampleFaults, FailedJoinKeepsTheBuffers) {
    ComPtr<IMFMediaBuffer> other;
    ASSERT_HR(MFCreateMemoryBuffer(4, other.Put()), S_OK);
    ASSERT_HR(sample_->AddBuffer(buffer_.Get()), S_OK);
    ASSERT_HR(sample_->AddBuffer(other.Get()), S_OK);
    // Fails the join at its own entry and then at the steps it takes inside: creating the new
    // buffer, locking, and setting the length. Each round relies on the one before having changed
    // nothing, since a join that succeeded would leave one buffer in place of two.
    for (const char* operation : {"IMFSample::ConvertToContiguousBuffer", "MFCreateMemoryBuffer",
                                  "IMFMediaBuffer::Lock", "IMFMediaBuffer::SetCurrentLength"}) {
        SCOPED_TRACE(operation);
        seams::FailCall(operation, 1, kPlanned);
        ComPtr<IMFMediaBuffer> joined;
        EXPECT_HR(sample_->ConvertToContiguousBuffer(joined.Put()), kPlanned);
        EXPECT_FALSE(joined);
        DWORD count = 0;
        EXPECT_HR(sample_->GetBufferCount(&count), S_OK);
        EXPECT_EQ(count, 2u);
        // The test and the sample hold one reference each; a sample that had dropped its buffers
        // would leave 1.
        EXPECT_REF(buffer_.Get(), 2);
    }
    seams::FailCall("IMFSample::CopyToBuffer", 1, kPlanned);
    EXPECT_HR(sample_->CopyToBuffer(other.Get()), kPlanned);
}

}  // namespace
