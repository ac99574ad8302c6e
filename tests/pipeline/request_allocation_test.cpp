// In steady state a sample request of any offered type allocates no picture memory at all:
// its sample has come back into the platform's pool from the consumer and is used again, and
// every allocation left is one that the platform makes to hand out a pooled sample and to
// queue the event. This program links the replaced operator new, which counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "pipeline/video_format.h"
#include "producer/frame_producer.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/replaced_allocation.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeStream;
using testing::SelectMode;
using testing::StreamParts;

// What the platform allocates to hand out one sample of a warm pool of `type` and queue it:
// the calls a request cannot do without.
long PlatformAllocationsForOneSample(IMFMediaEventQueue* queue, IMFMediaType* type) {
    ComPtr<IMFVideoSampleAllocatorEx> pool;
    EXPECT_HR(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, pool.PutVoid()), S_OK);
    EXPECT_HR(pool->InitializeSampleAllocatorEx(4, 8, nullptr, type), S_OK);
    const long before = velmora::kest::testing::AllocationCount();
    {
        ComPtr<IMFSample> sample;
        EXPECT_HR(pool->AllocateSample(sample.Put()), S_OK);
        sample->SetSampleTime(1);
        sample->SetSampleDuration(166666);
        EXPECT_HR(queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get()), S_OK);
    }
    const long made = velmora::kest::testing::AllocationCount() - before;
    ComPtr<IMFMediaEvent> queued;
    EXPECT_HR(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, queued.Put()), S_OK);
    return made;
}

struct Allocations {
    long all;
    long large;
};

class RequestAllocationTest : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_HR(MakeStream(&parts_), S_OK);
        ASSERT_HR(SelectMode(parts_, GetParam()), S_OK);
        ASSERT_HR(parts_.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        ASSERT_TRUE(producer_.Open());
        ASSERT_HR(MFCreateEventQueue(referenceQueue_.Put()), S_OK);
        picture_.assign(kFrameBytes, 0x40);
    }
    void TearDown() override {
        referenceQueue_->Shutdown();
        testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
        testing::RemoveSection(kFrameChannelName);
    }

    // Allocations of one request, with its event drained (and freed) afterwards.
    Allocations RequestAllocations() {
        // At the rate, so that the whole request runs within its call.
        testing::LetAFrameTimePass();
        const long before = velmora::kest::testing::AllocationCount();
        const long largeBefore = velmora::kest::testing::LargeAllocationCount();
        EXPECT_HR(parts_.stream->RequestSample(nullptr), S_OK);
        const Allocations made{velmora::kest::testing::AllocationCount() - before,
                               velmora::kest::testing::LargeAllocationCount() - largeBefore};
        DrainEventTypes(parts_.stream.Get());
#ifndef _WIN32
        // The released sample is back in its pool before the next request.
        EXPECT_TRUE(portable::testing::WaitForCallbacks());
#endif
        return made;
    }

    StreamParts parts_;
    FrameProducer producer_;
    ComPtr<IMFMediaEventQueue> referenceQueue_;
    std::vector<std::uint8_t> picture_;
};

TEST_P(RequestAllocationTest, NoPictureMemoryAndNothingBeyondTheSampleAndTheEvent) {
    // The first request opens the channel and, for every mode but full-size RGB32 (whose
    // picture is the staging frame), makes the picture kept for repeats and the working
    // memory of its conversion, once per stream. (The platform maps a 2D buffer's pages
    // itself: that samples come back into the pool instead of being made anew is checked by
    // the frame delivery tests.)
    const Allocations first = RequestAllocations();
    const VideoMode& mode = kVideoModes[GetParam()];
    if (mode.width != kFrameWidth || mode.format != SampleFormat::Rgb32) {
        EXPECT_GT(first.large, 0);
    }
    const long platform =
        PlatformAllocationsForOneSample(referenceQueue_.Get(), parts_.types[GetParam()].Get());
    // With a new frame every request, and with none.
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        ASSERT_TRUE(producer_.Publish(sequence, picture_, sequence));
        const Allocations made = RequestAllocations();
        EXPECT_EQ(made.large, 0) << "new frame " << sequence;
        EXPECT_EQ(made.all, platform) << "new frame " << sequence;
    }
    const Allocations repeat = RequestAllocations();
    EXPECT_EQ(repeat.large, 0) << "no new frame";
    EXPECT_EQ(repeat.all, platform) << "no new frame";
}

// "Yuy2_720p30": every offered type.
std::string ModeName(const ::testing::TestParamInfo<std::size_t>& info) {
    const VideoMode& mode = kVideoModes[info.param];
    const char* format = mode.format == SampleFormat::Nv12   ? "Nv12"
                         : mode.format == SampleFormat::Yuy2 ? "Yuy2"
                                                             : "Rgb32";
    return std::string(format) + "_" + std::to_string(mode.height) + "p" +
           std::to_string(mode.framesPerSecond);
}

INSTANTIATE_TEST_SUITE_P(Modes, RequestAllocationTest,
                         ::testing::Range(std::size_t{0}, kVideoModes.size()), ModeName);

}  // namespace
}  // namespace velmora::kest::camera
