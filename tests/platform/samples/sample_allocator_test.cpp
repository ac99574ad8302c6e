// The portable sample allocator beyond the cross-target contract: every creation,
// initialization and allocation fails on request and leaves the allocator in a state it
// can go on from, and its buffers take the pitch a test gives 2D buffers. The contract is
// in tests/contract.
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

constexpr HRESULT kPlanned = KEST_HRESULT(0x8004CAFE);

class SampleAllocatorFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        seams::ResetFaults();
        ASSERT_HR(MFCreateMediaType(type_.Put()), S_OK);
        ASSERT_HR(type_->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
        ASSERT_HR(type_->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12), S_OK);
        ASSERT_HR(type_->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{640} << 32) | 360), S_OK);
        ASSERT_HR(
            MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, allocator_.PutVoid()),
            S_OK);
        ASSERT_HR(
            allocator_->QueryInterface(IID_IMFVideoSampleAllocatorCallback, callback_.PutVoid()),
            S_OK);
        ASSERT_HR(
            allocator_->QueryInterface(IID_IMFVideoCaptureSampleAllocator, capture_.PutVoid()),
            S_OK);
    }
    void TearDown() override {
        seams::ResetFaults();
        seams::SetExtraPitchOf2DBuffers(0);
    }

    LONG FreeCount() {
        LONG count = -1;
        EXPECT_HR(callback_->GetFreeSampleCount(&count), S_OK);
        return count;
    }

    ComPtr<IMFMediaType> type_;
    ComPtr<IMFVideoSampleAllocatorEx> allocator_;
    ComPtr<IMFVideoSampleAllocatorCallback> callback_;
    ComPtr<IMFVideoCaptureSampleAllocator> capture_;
};

TEST_F(SampleAllocatorFaults, CreationFailsWithNothingMade) {
    seams::FailCall("MFCreateVideoSampleAllocatorEx", 1, kPlanned);
    void* made = reinterpret_cast<void*>(0x1);
    EXPECT_HR(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, &made), kPlanned);
    EXPECT_EQ(made, nullptr);
    EXPECT_HR(MFCreateVideoSampleAllocatorEx(IID_IMFMediaType, &made), E_NOINTERFACE);
    EXPECT_EQ(made, nullptr);
}

// A refused initialization leaves the pool that was there; one that fails while making its
// samples leaves no pool, and the next one starts afresh.
TEST_F(SampleAllocatorFaults, FailedInitializationsLeaveAPoolToGoOnFrom) {
    struct Case {
        const char* operation;
        std::function<HRESULT()> initialize;
        LONG freeAfter;  // 2: the earlier pool stays; 0: none is left
    };
    const Case cases[] = {
        {"IMFVideoSampleAllocator::InitializeSampleAllocator",
         [&] { return allocator_->InitializeSampleAllocator(3, type_.Get()); }, 2},
        {"IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx",
         [&] { return allocator_->InitializeSampleAllocatorEx(3, 3, nullptr, type_.Get()); }, 2},
        {"IMFVideoCaptureSampleAllocator::InitializeCaptureSampleAllocator",
         [&] {
             return capture_->InitializeCaptureSampleAllocator(0, 0, 0, 3, nullptr, type_.Get());
         },
         2},
        {"IMFAttributes::GetGUID",
         [&] { return allocator_->InitializeSampleAllocator(3, type_.Get()); }, 2},
        {"IMFAttributes::GetUINT64",
         [&] { return allocator_->InitializeSampleAllocator(3, type_.Get()); }, 2},
        {"MFCreateSample", [&] { return allocator_->InitializeSampleAllocator(3, type_.Get()); },
         0},
        {"MFCreate2DMediaBuffer",
         [&] { return allocator_->InitializeSampleAllocator(3, type_.Get()); }, 0},
        {"IMFSample::AddBuffer",
         [&] { return allocator_->InitializeSampleAllocator(3, type_.Get()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        ASSERT_HR(allocator_->InitializeSampleAllocator(2, type_.Get()), S_OK);
        // The third sample's parts fail, after two were made.
        const unsigned nth = c.freeAfter == 0 ? 3 : 1;
        seams::FailCall(c.operation, nth, kPlanned);
        EXPECT_HR(c.initialize(), kPlanned);
        EXPECT_EQ(FreeCount(), c.freeAfter);
        ComPtr<IMFSample> sample;
        EXPECT_HR(allocator_->AllocateSample(sample.Put()),
                  c.freeAfter ? S_OK : MF_E_NOT_INITIALIZED);
        sample = nullptr;
        seams::ResetFaults();
        EXPECT_HR(c.initialize(), S_OK);
        EXPECT_EQ(FreeCount(), 3);
    }
}

// A failed allocation hands out nothing and costs the pool nothing: a sample it could not
// make is made by the next call.
TEST_F(SampleAllocatorFaults, FailedAllocationsHandOutNothing) {
    for (const char* operation :
         {"IMFVideoSampleAllocator::AllocateSample", "MFCreateSample", "MFCreate2DMediaBuffer"}) {
        SCOPED_TRACE(operation);
        ASSERT_HR(allocator_->InitializeSampleAllocatorEx(0, 2, nullptr, type_.Get()), S_OK);
        ComPtr<IMFSample> first;
        ASSERT_HR(allocator_->AllocateSample(first.Put()), S_OK);  // the one made up front
        seams::FailCall(operation, 1, kPlanned);
        IMFSample* failed = reinterpret_cast<IMFSample*>(0x1);
        EXPECT_HR(allocator_->AllocateSample(&failed), kPlanned);
        EXPECT_EQ(failed, nullptr);
        ComPtr<IMFSample> second;
        EXPECT_HR(allocator_->AllocateSample(second.Put()), S_OK);
        ComPtr<IMFSample> third;
        EXPECT_HR(allocator_->AllocateSample(third.Put()), MF_E_SAMPLEALLOCATOR_EMPTY);
        seams::ResetFaults();
    }
}

// Writers of the pool's samples meet the same padded rows as of any 2D buffer.
TEST_F(SampleAllocatorFaults, BuffersTakeThePitchATestGives) {
    seams::SetExtraPitchOf2DBuffers(64);
    ASSERT_HR(allocator_->InitializeSampleAllocator(1, type_.Get()), S_OK);
    ComPtr<IMFSample> sample;
    ASSERT_HR(allocator_->AllocateSample(sample.Put()), S_OK);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(sample->GetBufferByIndex(0, buffer.Put()), S_OK);
    ComPtr<IMF2DBuffer2> planes;
    ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid()), S_OK);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD length = 0;
    ASSERT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &length),
              S_OK);
    EXPECT_EQ(pitch, 640 + 64);
    EXPECT_EQ(length, (640u + 64) * 540);
    EXPECT_HR(planes->Unlock2D(), S_OK);
    DWORD contiguous = 0;
    EXPECT_HR(planes->GetContiguousLength(&contiguous), S_OK);
    EXPECT_EQ(contiguous, 640u * 540);
}

}  // namespace
