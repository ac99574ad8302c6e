// Growing the stream's picture buffers, or making a sample's buffer, can fail for lack of
// memory: the call then answers E_OUTOFMEMORY and the stream stays usable. This program links
// the replaced operator new, so that a test can refuse the large allocations; the platform
// maps a 2D buffer's pages itself, so its refusal is planned as a failed call.
#include <gtest/gtest.h>

#include <vector>

#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"
#include "tests/pipeline/source_fixture.h"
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
using testing::SelectFormat;
using testing::StreamParts;

class StreamMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        ASSERT_HR(MakeStream(&parts_), S_OK);
    }
    void TearDown() override {
        velmora::kest::testing::RefuseAllocationsFrom(0);
#ifndef _WIN32
        portable::testing::ResetFaults();
#endif
        testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
        testing::RemoveSection(kFrameChannelName);
    }
    KestCameraStream* Stream() const {
        return parts_.stream.Get();
    }
    StreamParts parts_;
};

TEST_F(StreamMemoryTest, AStartWithoutMemoryStaysStoppedAndCanBeRetried) {
    velmora::kest::testing::RefuseAllocationsFrom(kFrameBytes);
    EXPECT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), E_OUTOFMEMORY);
    velmora::kest::testing::RefuseAllocationsFrom(0);
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
    MF_STREAM_STATE state{};
    EXPECT_HR(Stream()->GetStreamState(&state), S_OK);
    EXPECT_EQ(state, MF_STREAM_STATE_STOPPED);
    EXPECT_HR(Stream()->RequestSample(nullptr), MF_E_MEDIA_SOURCE_WRONGSTATE);

    EXPECT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    EXPECT_EQ(DrainEventTypes(Stream()),
              std::vector<MediaEventType>{static_cast<MediaEventType>(MEStreamStarted)});
}

// The source's Start that fails for the stream's memory queues no event on either queue and
// leaves the stream stopped; the next Start announces the stream as new, as the first.
TEST_F(StreamMemoryTest, ASourceStartThatFailsQueuesNoEvent) {
    HRESULT hr = E_FAIL;
    ComPtr<KestCameraSource> source = testing::MakeSource(nullptr, &hr);
    ASSERT_HR(hr, S_OK);
    ComPtr<IMFPresentationDescriptor> descriptor;
    ASSERT_HR(source->CreatePresentationDescriptor(descriptor.Put()), S_OK);
    ComPtr<IMFAttributes> streamAttributes;
    ASSERT_HR(source->GetStreamAttributes(0, streamAttributes.Put()), S_OK);
    ComPtr<IMFMediaStream2> stream;
    ASSERT_HR(streamAttributes->QueryInterface(IID_IMFMediaStream2, stream.PutVoid()), S_OK);

    velmora::kest::testing::RefuseAllocationsFrom(kFrameBytes);
    EXPECT_HR(source->Start(descriptor.Get(), nullptr, nullptr), E_OUTOFMEMORY);
    velmora::kest::testing::RefuseAllocationsFrom(0);
    EXPECT_TRUE(DrainEventTypes(source.Get()).empty());
    EXPECT_TRUE(DrainEventTypes(stream.Get()).empty());
    MF_STREAM_STATE state{};
    EXPECT_HR(stream->GetStreamState(&state), S_OK);
    EXPECT_EQ(state, MF_STREAM_STATE_STOPPED);

    EXPECT_HR(source->Start(descriptor.Get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(DrainEventTypes(source.Get()),
              (std::vector<MediaEventType>{static_cast<MediaEventType>(MENewStream),
                                           static_cast<MediaEventType>(MESourceStarted)}));
    EXPECT_EQ(DrainEventTypes(stream.Get()),
              std::vector<MediaEventType>{static_cast<MediaEventType>(MEStreamStarted)});
    EXPECT_HR(source->Shutdown(), S_OK);
}

#ifndef _WIN32
// The platform's 2D buffer comes from its own allocator, which only the portable layer lets
// a test refuse.
TEST_F(StreamMemoryTest, ARequestWithoutMemoryForItsPictureQueuesNothing) {
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    DrainEventTypes(Stream());
    // NV12 first, so the RGB32 picture needs a larger output buffer.
    ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
    DrainEventTypes(Stream());
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    testing::LetAFrameTimePass();
    portable::testing::FailCall("MFCreate2DMediaBuffer", 1, E_OUTOFMEMORY);
    EXPECT_HR(Stream()->RequestSample(nullptr), E_OUTOFMEMORY);
    portable::testing::ResetFaults();
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
    EXPECT_HR(Stream()->RequestSample(nullptr), S_OK);
    EXPECT_EQ(DrainEventTypes(Stream()).size(), 1u);
}

// Without a sample from its pool a request fails, but its frame step has run: the
// frame it took counts as taken and is what the next sample shows.
TEST_F(StreamMemoryTest, ARequestWithoutASampleBufferStillTakesItsFrame) {
    FrameProducer producer;
    ASSERT_TRUE(producer.Open());
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    DrainEventTypes(Stream());
    const std::vector<std::uint8_t> first(kFrameBytes, 0x21);
    const std::vector<std::uint8_t> second(kFrameBytes, 0x42);
    ASSERT_TRUE(producer.Publish(5, first, 5));
    portable::testing::FailCall("IMFVideoSampleAllocator::AllocateSample", 1, E_OUTOFMEMORY);
    EXPECT_HR(Stream()->RequestSample(nullptr), E_OUTOFMEMORY);
    portable::testing::ResetFaults();
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
    // The same number again is not new: had the failed request not taken frame 5, this
    // picture would be.
    ASSERT_TRUE(producer.Publish(5, second, 5));
    ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
    ComPtr<IMFMediaEvent> event = testing::NextEvent(Stream());
    ASSERT_TRUE(event);
    ComPtr<IMFSample> sample = testing::SampleOf(event.Get());
    ASSERT_TRUE(sample);
    EXPECT_TRUE(testing::SampleBytes(sample.Get()) == first);
}

#endif

}  // namespace
}  // namespace velmora::kest::camera
