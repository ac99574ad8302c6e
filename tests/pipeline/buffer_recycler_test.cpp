// The stream's buffer recycler: a tracked sample's buffer comes back when the last consumer
// lets the sample go, is handed out again only for the same layout, never while anyone
// still holds it, and never more than a few at a time.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/buffer_recycler.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera {
namespace {

class BufferRecyclerTest : public ::testing::Test {
  protected:
    ComPtr<IMFMediaBuffer> Take(const SampleLayout& layout) {
        ComPtr<IMFMediaBuffer> buffer;
        EXPECT_HR(recycler_->Take(layout, &buffer), S_OK);
        return buffer;
    }
    // A tracked sample holding `buffer`, with the recycler as its allocator.
    ComPtr<IMFSample> SampleWith(IMFMediaBuffer* buffer) {
        ComPtr<IMFTrackedSample> tracked;
        ComPtr<IMFSample> sample;
        EXPECT_HR(MFCreateTrackedSample(tracked.Put()), S_OK);
        EXPECT_HR(tracked->QueryInterface(IID_IMFSample, sample.PutVoid()), S_OK);
        EXPECT_HR(sample->AddBuffer(buffer), S_OK);
        EXPECT_HR(recycler_->Track(tracked.Get(), buffer), S_OK);
        return sample;
    }
    // The callbacks run on the platform's threads: waits until `count` have run.
    bool WaitForReturns(std::size_t count) {
        return velmora::kest::testing::WaitUntil([&] { return recycler_->ReturnCount() >= count; });
    }

    ComPtr<BufferRecycler> recycler_ = ComPtr<BufferRecycler>::Adopt(BufferRecycler::Create());
};

TEST_F(BufferRecyclerTest, NewBuffersAreTwoDimensionalOfTheLayout) {
    for (const SampleLayout* layout : {&kNv12Layout, &kRgb32Layout}) {
        ComPtr<IMFMediaBuffer> buffer = Take(*layout);
        ASSERT_TRUE(buffer);
        ComPtr<IMF2DBuffer> planes;
        ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer, planes.PutVoid()), S_OK);
        DWORD length = 0;
        EXPECT_HR(planes->GetContiguousLength(&length), S_OK);
        EXPECT_EQ(length, layout->packedLength);
    }
}

TEST_F(BufferRecyclerTest, AReleasedSampleGivesItsBufferBackForTheSameLayout) {
    ComPtr<IMFMediaBuffer> buffer = Take(kNv12Layout);
    IMFMediaBuffer* const identity = buffer.Get();
    ComPtr<IMFSample> sample = SampleWith(buffer.Get());
    buffer = nullptr;
    sample = nullptr;
    ASSERT_TRUE(WaitForReturns(1));
    EXPECT_EQ(recycler_->KeptCount(), 1u);
    EXPECT_EQ(Take(kNv12Layout).Get(), identity);
    EXPECT_EQ(recycler_->KeptCount(), 0u);
}

TEST_F(BufferRecyclerTest, ABufferStillHeldIsNotKept) {
    ComPtr<IMFMediaBuffer> buffer = Take(kNv12Layout);
    ComPtr<IMFSample> sample = SampleWith(buffer.Get());
    sample = nullptr;  // the test keeps the buffer, as a consumer may
    ASSERT_TRUE(WaitForReturns(1));
    EXPECT_EQ(recycler_->KeptCount(), 0u);
    EXPECT_NE(Take(kNv12Layout).Get(), buffer.Get());
}

TEST_F(BufferRecyclerTest, ALayoutChangeDropsTheKeptBuffers) {
    ComPtr<IMFMediaBuffer> kept = Take(kNv12Layout);
    ComPtr<IMFMediaBuffer> late = Take(kNv12Layout);
    IMFMediaBuffer* const nv12 = kept.Get();
    // The sample goes last: a buffer the test still held when it came back would not be kept.
    ComPtr<IMFSample> sample = SampleWith(kept.Get());
    kept = nullptr;
    sample = nullptr;
    ASSERT_TRUE(WaitForReturns(1));
    ASSERT_EQ(recycler_->KeptCount(), 1u);
    ComPtr<IMFMediaBuffer> rgb = Take(kRgb32Layout);
    EXPECT_NE(rgb.Get(), nv12);
    EXPECT_EQ(recycler_->KeptCount(), 0u);
    // A buffer of the old layout that comes back late is not kept either.
    sample = SampleWith(late.Get());
    late = nullptr;
    sample = nullptr;
    ASSERT_TRUE(WaitForReturns(2));
    EXPECT_EQ(recycler_->KeptCount(), 0u);
}

TEST_F(BufferRecyclerTest, AtMostAFewBuffersAreKept) {
    std::vector<ComPtr<IMFSample>> out;
    for (std::size_t i = 0; i < BufferRecycler::kKept + 2; ++i)
        out.push_back(SampleWith(Take(kNv12Layout).Get()));
    out.clear();
    ASSERT_TRUE(WaitForReturns(BufferRecycler::kKept + 2));
    EXPECT_EQ(recycler_->KeptCount(), BufferRecycler::kKept);
}

}  // namespace
}  // namespace velmora::kest::camera
