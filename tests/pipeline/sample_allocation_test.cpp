// Where the samples come from: the allocator the pipeline gives through SetDefaultAllocator,
// of either kind, initialized for every type the stream runs in; the stream's own pool of the
// platform's when none is given; a plain sample of the platform's while a pool is empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "picture/nv12_conversion.h"
#include "picture/yuy2_conversion.h"
#include "pipeline/sample_allocation.h"
#include "pipeline/video_format.h"
#include "pipeline/video_media_type.h"
#include "producer/frame_producer.h"
#include "tests/pipeline/counting_allocator.h"
#include "tests/pipeline/source_fixture.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

using testing::AllocatedBuffers;
using testing::AllocatorKind;
using testing::AllocatorRecord;
using testing::CountingAllocator;
using testing::DrainEventTypes;
using testing::SampleBytes;
using testing::SampleOf;

using Picture = std::vector<BYTE>;

Picture FramePicture(std::uint64_t number) {
    Picture picture(kFrameBytes);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<BYTE>((i / 4 + number * 53 + (i % 4) * 7) & 0xFF);
    return picture;
}

// A full-size mode's picture of `bgra`, packed.
Picture FullSizePictureOf(const VideoMode& mode, const Picture& bgra) {
    Picture out(LayoutOf(mode).packedLength);
    switch (mode.format) {
        case SampleFormat::Nv12:
            EXPECT_TRUE(
                ConvertBgraToNv12(bgra, kFrameStride, kFrameWidth, kFrameHeight, out, kFrameWidth));
            break;
        case SampleFormat::Yuy2:
            EXPECT_TRUE(ConvertBgraToYuy2Reference(bgra, kFrameStride, kFrameWidth, kFrameHeight,
                                                   out, kFrameWidth * 2));
            break;
        case SampleFormat::Rgb32:
            out = bgra;
            break;
    }
    return out;
}

DWORD CurrentLengthOf(IMFSample* sample) {
    ComPtr<IMFMediaBuffer> buffer;
    DWORD length = 0;
    if (SUCCEEDED(sample->GetBufferByIndex(0, buffer.Put())))
        buffer->GetCurrentLength(&length);
    return length;
}

ComPtr<IMFMediaBuffer> BufferOf(IMFSample* sample) {
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_HR(sample->GetBufferByIndex(0, buffer.Put()), S_OK);
    return buffer;
}

class SampleAllocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
#ifndef _WIN32
        // Time moves a frame time per request only, however long a loaded machine takes, so
        // that a picture shown again is never old enough for the placeholder.
        portable::testing::UseManualClock(kStartTime);
#endif
        HRESULT hr = E_FAIL;
        source_ = testing::MakeSource(nullptr, &hr);
        ASSERT_HR(hr, S_OK);
        ASSERT_HR(source_->CreatePresentationDescriptor(descriptor_.Put()), S_OK);
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> streamDescriptor;
        ASSERT_HR(descriptor_->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put()),
                  S_OK);
        ASSERT_HR(streamDescriptor->GetMediaTypeHandler(handler_.Put()), S_OK);
        ASSERT_TRUE(producer_.Open());
    }
    void TearDown() override {
        if (source_)
            source_->Shutdown();
#ifndef _WIN32
        portable::testing::UseSystemClock();
#endif
        testing::RemoveSection(kFrameChannelName);
    }

    void Give(AllocatorKind kind, AllocatedBuffers buffers = AllocatedBuffers::Platform) {
        allocator_ = CountingAllocator::Create(kind, buffers, &record_);
        ASSERT_TRUE(allocator_);
        ASSERT_HR(source_->SetDefaultAllocator(0, allocator_.Get()), S_OK);
    }

    void Start() {
        ASSERT_HR(source_->Start(descriptor_.Get(), nullptr, nullptr), S_OK);
        ComPtr<IMFMediaEvent> announcement = testing::NextEvent(source_.Get());
        ASSERT_TRUE(announcement);
        stream_ = testing::StreamOfEvent(announcement.Get());
        ASSERT_TRUE(stream_);
        DrainEventTypes(source_.Get());
        DrainEventTypes(stream_.Get());
    }

    // The type of the handler's `index`, made current, and its mode.
    const VideoMode& Select(DWORD index) {
        ComPtr<IMFMediaType> type;
        EXPECT_HR(handler_->GetMediaTypeByIndex(index, type.Put()), S_OK);
        EXPECT_HR(handler_->SetCurrentMediaType(type.Get()), S_OK);
        const VideoMode* mode = &kDefaultMode;
        EXPECT_HR(FindVideoMode(type.Get(), &mode), S_OK);
        return *mode;
    }

    DWORD TypeCount() {
        DWORD count = 0;
        EXPECT_HR(handler_->GetMediaTypeCount(&count), S_OK);
        return count;
    }

    void Publish(std::uint64_t sequence, const Picture& picture) {
        ASSERT_TRUE(producer_.Publish(sequence, picture, sequence * 10));
    }

    ComPtr<IMFSample> Request() {
#ifndef _WIN32
        // A whole frame time after the last request: answered within the call.
        portable::testing::AdvanceClock(kLongestFrameNanoseconds);
#endif
        EXPECT_HR(stream_->RequestSample(nullptr), S_OK);
        ComPtr<IMFMediaEvent> event = testing::AnswerOf(stream_.Get());
        EXPECT_TRUE(event) << "no event after RequestSample";
        return event ? SampleOf(event.Get()) : nullptr;
    }

    static constexpr std::uint64_t kStartTime = 2'000'000'000'000;
    // The 30 fps modes' frame time, in nanoseconds.
    static constexpr std::uint64_t kLongestFrameNanoseconds = 33'333'334;
    ComPtr<KestCameraSource> source_;
    ComPtr<IMFPresentationDescriptor> descriptor_;
    ComPtr<IMFMediaTypeHandler> handler_;
    ComPtr<IMFMediaStream> stream_;
    ComPtr<IUnknown> allocator_;
    AllocatorRecord* record_ = nullptr;
    FrameProducer producer_;
};

class ProvidedAllocatorTest : public SampleAllocationTest,
                              public ::testing::WithParamInterface<AllocatorKind> {};

// Initialized at the start for the current type and again at each change of type while the
// stream runs; every sample of every type, a new frame's and a repeat's, is one of its own.
TEST_P(ProvidedAllocatorTest, EverySampleOfEveryTypeComesFromIt) {
    Give(GetParam());
    Start();
    ASSERT_EQ(record_->initializations.size(), 1u);
    std::vector<VideoMode> initializedFor = {kDefaultMode};
    const DWORD types = TypeCount();
    ASSERT_EQ(types, kVideoModes.size());
    std::uint64_t sequence = 0;
    for (DWORD index = 0; index < types; ++index) {
        const VideoMode& mode = Select(index);
        SCOPED_TRACE(::testing::Message() << "type " << index);
        const VideoMode& last = initializedFor.back();
        if (mode.width != last.width || mode.framesPerSecond != last.framesPerSecond ||
            mode.format != last.format) {
            initializedFor.push_back(mode);
        }
        const Picture frame = FramePicture(++sequence);
        Publish(sequence, frame);
        for (const char* request : {"new frame", "repeat"}) {
            SCOPED_TRACE(request);
            ComPtr<IMFSample> sample = Request();
            ASSERT_TRUE(sample);
            EXPECT_TRUE(record_->HandedOut(sample.Get()));
            EXPECT_EQ(CurrentLengthOf(sample.Get()), LayoutOf(mode).packedLength);
            if (mode.width == kFrameWidth) {
                EXPECT_TRUE(SampleBytes(sample.Get()) == FullSizePictureOf(mode, frame));
            }
        }
    }
    ASSERT_EQ(record_->initializations.size(), initializedFor.size());
    for (std::size_t i = 0; i < initializedFor.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "initialization " << i);
        const AllocatorRecord::Initialization& made = record_->initializations[i];
        const VideoMode& mode = initializedFor[i];
        EXPECT_TRUE(IsEqualGUID(made.subtype, mode.format == SampleFormat::Nv12 ? MFVideoFormat_NV12
                                              : mode.format == SampleFormat::Yuy2
                                                  ? MFVideoFormat_YUY2
                                                  : MFVideoFormat_RGB32));
        EXPECT_EQ(made.width, mode.width);
        EXPECT_EQ(made.height, mode.height);
        EXPECT_GE(made.maximumSamples, 4u);
        EXPECT_LE(made.maximumSamples, 8u);
    }
    EXPECT_EQ(record_->emptyAnswers, 0u);
}

// A consumer holding the whole pool still gets its samples, made outside the pool, with the
// same picture as the pool's.
TEST_P(ProvidedAllocatorTest, WithEverySampleHeldTheFallbackAnswers) {
    Give(GetParam());
    Start();
    Publish(1, FramePicture(1));
    std::vector<ComPtr<IMFSample>> held;
    for (DWORD i = 0; i < SampleAllocation::kMaximumSamples; ++i) {
        held.push_back(Request());
        ASSERT_TRUE(held.back());
        EXPECT_TRUE(record_->HandedOut(held.back().Get()));
    }
    EXPECT_EQ(record_->emptyAnswers, 0u);
    // A new frame each, so that the placeholder's timeout never comes, however slow the run.
    for (unsigned extra = 1; extra <= 2; ++extra) {
        SCOPED_TRACE(::testing::Message() << "beyond the pool " << extra);
        Publish(1 + extra, FramePicture(1 + extra));
        held.push_back(Request());
        ASSERT_TRUE(held.back());
        EXPECT_FALSE(record_->HandedOut(held.back().Get()));
        EXPECT_EQ(record_->emptyAnswers, extra);
        EXPECT_EQ(CurrentLengthOf(held.back().Get()), kNv12SampleBytes);
        EXPECT_TRUE(SampleBytes(held.back().Get()) ==
                    FullSizePictureOf(kDefaultMode, FramePicture(1 + extra)));
    }
}

// A pooled sample comes back for a later request without the token of the request it
// answered before. The pool's return may come a moment later on another thread: the requests
// go on, a bounded number of them, until the same sample comes again.
TEST_P(ProvidedAllocatorTest, ASampleBackFromItsConsumerCarriesNoOldToken) {
    Give(GetParam());
    Start();
    ComPtr<IMFAttributes> token;
    ASSERT_HR(MFCreateAttributes(token.Put(), 0), S_OK);
    ASSERT_HR(stream_->RequestSample(token.Get()), S_OK);
    ComPtr<IMFMediaEvent> event = testing::AnswerOf(stream_.Get());
    ASSERT_TRUE(event);
    IUnknown* first = nullptr;
    {
        ComPtr<IMFSample> sample = SampleOf(event.Get());
        ASSERT_TRUE(sample);
        event = nullptr;
        ComPtr<IUnknown> identity;
        ASSERT_HR(sample->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        first = identity.Get();  // alive in the pool while the allocator lives
    }
    bool cameBack = false;
    for (int request = 0; request < 120 && !cameBack; ++request) {
        ComPtr<IMFSample> sample = Request();
        ASSERT_TRUE(sample);
        ComPtr<IUnknown> identity;
        ASSERT_HR(sample->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
        cameBack = identity.Get() == first;
        ComPtr<IUnknown> carried;
        EXPECT_HR(sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.PutVoid()),
                  MF_E_ATTRIBUTENOTFOUND);
    }
    EXPECT_TRUE(cameBack);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProvidedAllocatorTest,
                         ::testing::Values(AllocatorKind::SampleAllocatorEx,
                                           AllocatorKind::CaptureSampleAllocator),
                         [](const ::testing::TestParamInfo<AllocatorKind>& info) {
                             return std::string(info.param == AllocatorKind::SampleAllocatorEx
                                                    ? "SampleAllocatorEx"
                                                    : "CaptureSampleAllocator");
                         });

// Without an allocator given, the stream's samples are the platform's own, which it takes
// back: a sample let go comes again, with its buffer, to a later request. The buffer is held
// here meanwhile, so that no other buffer can take its address. The pool's return may come a
// moment later on another thread: the requests go on, a bounded number of them, until it has.
TEST_F(SampleAllocationTest, WithoutOneTheStreamsOwnPoolOfThePlatformsIsUsed) {
    Start();
    Publish(1, FramePicture(1));
    ComPtr<IMFMediaBuffer> first;
    {
        ComPtr<IMFSample> sample = Request();
        ASSERT_TRUE(sample);
        first = BufferOf(sample.Get());
    }
    bool cameBack = false;
    for (int request = 0; request < 120 && !cameBack; ++request) {
        ComPtr<IMFSample> sample = Request();
        ASSERT_TRUE(sample);
        cameBack = BufferOf(sample.Get()).Get() == first.Get();
    }
    EXPECT_TRUE(cameBack);
    // And a consumer holding more than a pool still gets every sample.
    std::vector<ComPtr<IMFSample>> held;
    for (DWORD i = 0; i < SampleAllocation::kMaximumSamples + 2; ++i) {
        held.push_back(Request());
        ASSERT_TRUE(held.back());
        EXPECT_EQ(CurrentLengthOf(held.back().Get()), kNv12SampleBytes);
    }
}

// A buffer without the 2D interfaces is written through Lock at the type's default stride,
// which for every offered type is its row length.
TEST_F(SampleAllocationTest, APlainBufferIsWrittenAtTheDefaultStride) {
    Give(AllocatorKind::SampleAllocatorEx, AllocatedBuffers::PlainMemory);
    Start();
    std::uint64_t sequence = 0;
    for (DWORD index = 0; index < TypeCount(); ++index) {
        const VideoMode& mode = Select(index);
        if (mode.width != kFrameWidth)
            continue;
        SCOPED_TRACE(::testing::Message() << "type " << index);
        const Picture frame = FramePicture(++sequence);
        Publish(sequence, frame);
        for (int repeat = 0; repeat < 2; ++repeat) {
            ComPtr<IMFSample> sample = Request();
            ASSERT_TRUE(sample);
            EXPECT_TRUE(record_->HandedOut(sample.Get()));
            EXPECT_EQ(CurrentLengthOf(sample.Get()), LayoutOf(mode).packedLength);
            EXPECT_TRUE(SampleBytes(sample.Get()) == FullSizePictureOf(mode, frame));
        }
    }
}

// A buffer one byte too short for the type fails the request, as a failed allocation does:
// nothing is queued, and the frame taken counts as taken.
TEST_F(SampleAllocationTest, ABufferTooShortForTheTypeFailsTheRequest) {
    Give(AllocatorKind::SampleAllocatorEx, AllocatedBuffers::TooShort);
    Start();
    Publish(1, FramePicture(1));
    testing::LetAFrameTimePass();
    EXPECT_HR(stream_->RequestSample(nullptr), E_UNEXPECTED);
    EXPECT_TRUE(DrainEventTypes(stream_.Get()).empty());
    EXPECT_EQ(record_->allocations, 1u);
}

}  // namespace
}  // namespace velmora::kest::camera
