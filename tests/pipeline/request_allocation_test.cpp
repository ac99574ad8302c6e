// A sample request allocates nothing of its own: every allocation it makes is one that the
// platform makes for the media buffer, the sample and the queued event. This program links
// the replaced operator new, which counts.
#include <gtest/gtest.h>

#include <vector>

#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"
#include "tests/channel/object_names.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"
#include "tests/support/replaced_allocation.h"

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeStream;
using testing::SelectFormat;
using testing::StreamParts;

// What the platform allocates to make, fill and queue one sample of `length` bytes: the
// calls a request cannot do without.
long PlatformAllocationsForOneSample(IMFMediaEventQueue* queue, DWORD length) {
    const long before = velmora::kest::testing::AllocationCount();
    {
        ComPtr<IMFMediaBuffer> buffer;
        EXPECT_HR(MFCreateMemoryBuffer(length, buffer.Put()), S_OK);
        BYTE* memory = nullptr;
        EXPECT_HR(buffer->Lock(&memory, nullptr, nullptr), S_OK);
        buffer->Unlock();
        buffer->SetCurrentLength(length);
        ComPtr<IMFSample> sample;
        EXPECT_HR(MFCreateSample(sample.Put()), S_OK);
        EXPECT_HR(sample->AddBuffer(buffer.Get()), S_OK);
        sample->SetSampleTime(1);
        sample->SetSampleDuration(166666);
        EXPECT_HR(queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get()), S_OK);
    }
    return velmora::kest::testing::AllocationCount() - before;
}

class RequestAllocationTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_HR(MakeStream(&parts), S_OK);
        ASSERT_HR(SelectFormat(parts, GetParam() ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        ASSERT_HR(parts.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        ASSERT_TRUE(producer.Open());
        ASSERT_HR(MFCreateEventQueue(referenceQueue.Put()), S_OK);
        picture.assign(kFrameBytes, 0x40);
    }
    void TearDown() override {
        referenceQueue->Shutdown();
        testing::ShutDownAsTheSourceDoes(parts.stream.Get());
        testing::RemoveSection(kFrameChannelName);
    }

    // Allocations of one request, with its event drained (and freed) afterwards.
    long RequestAllocations() {
        const long before = velmora::kest::testing::AllocationCount();
        EXPECT_HR(parts.stream->RequestSample(nullptr), S_OK);
        const long made = velmora::kest::testing::AllocationCount() - before;
        DrainEventTypes(parts.stream.Get());
        return made;
    }

    DWORD SampleLength() const { return GetParam() ? 3110400 : kFrameBytes; }

    StreamParts parts;
    FrameProducer producer;
    ComPtr<IMFMediaEventQueue> referenceQueue;
    std::vector<std::uint8_t> picture;
};

TEST_P(RequestAllocationTest, NothingBeyondTheBufferTheSampleAndTheEvent) {
    // The first request opens the channel and grows the output buffer, once per stream.
    RequestAllocations();
    const long platform = PlatformAllocationsForOneSample(referenceQueue.Get(), SampleLength());
    ComPtr<IMFMediaEvent> queued;
    EXPECT_HR(referenceQueue->GetEvent(MF_EVENT_FLAG_NO_WAIT, queued.Put()), S_OK);
    // With a new frame every request, and with none.
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        ASSERT_TRUE(producer.Publish(sequence, picture, sequence));
        EXPECT_EQ(RequestAllocations(), platform) << "new frame " << sequence;
    }
    EXPECT_EQ(RequestAllocations(), platform) << "no new frame";
}

INSTANTIATE_TEST_SUITE_P(Formats, RequestAllocationTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Nv12" : "Rgb32");
                         });

}  // namespace
}  // namespace velmora::kest::camera
