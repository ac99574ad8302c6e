// The source's events and states, its fixed answers, and how it drives its stream.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "pipeline/kest_camera_stream.h"
#include "pipeline/video_media_type.h"
#include "tests/pipeline/source_fixture.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeSource;
using testing::NextEvent;
using testing::StreamOfEvent;
using velmora::kest::testing::ReaderWaits;
using velmora::kest::testing::WaitUntil;

constexpr HRESULT kSetNotFound = static_cast<HRESULT>(0x80070492);

std::vector<MediaEventType> Events(std::initializer_list<int> types) {
    std::vector<MediaEventType> result;
    for (int type : types)
        result.push_back(static_cast<MediaEventType>(type));
    return result;
}

class MediaSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        HRESULT hr = E_FAIL;
        source_ = MakeSource(nullptr, &hr);
        ASSERT_HR(hr, S_OK);
        ASSERT_HR(source_->CreatePresentationDescriptor(descriptor_.Put()), S_OK);
    }
    void TearDown() override {
        if (source_)
            source_->Shutdown();
        testing::RemoveSection(kFrameChannelName);
    }

    HRESULT Start() { return source_->Start(descriptor_.Get(), nullptr, nullptr); }

    // Starts and returns the stream announced by the first event.
    ComPtr<IMFMediaStream> StartAndTakeStream() {
        EXPECT_HR(Start(), S_OK);
        ComPtr<IMFMediaEvent> announcement = NextEvent(source_.Get());
        if (!announcement)
            return nullptr;
        ComPtr<IMFMediaStream> stream = StreamOfEvent(announcement.Get());
        DrainEventTypes(source_.Get());
        return stream;
    }

    IUnknown* Unknown() const { return static_cast<IMFMediaSourceEx*>(source_.Get()); }

    ComPtr<KestCameraSource> source_;
    ComPtr<IMFPresentationDescriptor> descriptor_;
};

TEST_F(MediaSourceTest, AnswersForItsInterfacesOnly) {
    CHECK_INTERFACE(Unknown(), IID_IUnknown, true);
    CHECK_INTERFACE(Unknown(), IID_IMFMediaEventGenerator, true);
    CHECK_INTERFACE(Unknown(), IID_IMFMediaSource, true);
    CHECK_INTERFACE(Unknown(), IID_IMFMediaSourceEx, true);
    CHECK_INTERFACE(Unknown(), IID_IMFGetService, true);
    CHECK_INTERFACE(Unknown(), IID_IKsControl, true);
    CHECK_INTERFACE(Unknown(), IID_IMFSampleAllocatorControl, true);
    CHECK_INTERFACE(Unknown(), IID_IMFAttributes, true);
    CHECK_INTERFACE(Unknown(), IID_IMFMediaSource2, false);
    CHECK_INTERFACE(Unknown(), IID_IMFMediaStream, false);
    CHECK_INTERFACE(Unknown(), IID_IMFActivate, false);
    EXPECT_HR(Unknown()->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_REF(Unknown(), 1);
}

TEST_F(MediaSourceTest, FirstStartAnnouncesTheStreamThenStartsIt) {
    ASSERT_HR(Start(), S_OK);
    ComPtr<IMFMediaEvent> announcement = NextEvent(source_.Get());
    ASSERT_TRUE(announcement);
    MediaEventType type = MEUnknown;
    announcement->GetType(&type);
    EXPECT_EQ(type, static_cast<MediaEventType>(MENewStream));
    ComPtr<IMFMediaStream> stream = StreamOfEvent(announcement.Get());
    ASSERT_TRUE(stream);

    ComPtr<IMFMediaEvent> started = NextEvent(source_.Get());
    ASSERT_TRUE(started);
    started->GetType(&type);
    EXPECT_EQ(type, static_cast<MediaEventType>(MESourceStarted));
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_HR(started->GetValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_I8);
    EXPECT_GT(value.hVal.QuadPart, 0);
    EXPECT_LE(value.hVal.QuadPart, MFGetSystemTime());
    PropVariantClear(&value);
    EXPECT_TRUE(DrainEventTypes(source_.Get()).empty());

    EXPECT_EQ(DrainEventTypes(stream.Get()), Events({MEStreamStarted}));
    ComPtr<IMFMediaStream2> stream2;
    ASSERT_HR(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid()), S_OK);
    MF_STREAM_STATE state{};
    EXPECT_HR(stream2->GetStreamState(&state), S_OK);
    EXPECT_EQ(state, MF_STREAM_STATE_RUNNING);
}

TEST_F(MediaSourceTest, EventSequencesOfStartAndStop) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    DrainEventTypes(stream.Get());
    struct Step {
        const char* call;
        std::vector<MediaEventType> sourceEvents;
        std::vector<MediaEventType> streamEvents;
    };
    const Step steps[] = {
        {"Start", Events({MEUpdatedStream, MESourceStarted}), {}},
        {"Stop", Events({MESourceStopped}), Events({MEStreamStopped})},
        {"Stop", Events({MESourceStopped}), Events({MEStreamStopped})},
        {"Start", Events({MENewStream, MESourceStarted}), Events({MEStreamStarted})},
        {"StreamStop", {}, Events({MEStreamStopped})},
        // The stream was stopped on its own: a Start restarts it.
        {"Start", Events({MEUpdatedStream, MESourceStarted}), Events({MEStreamStarted})},
        {"Pause", {}, {}},
    };
    ComPtr<IMFMediaStream2> stream2;
    ASSERT_HR(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid()), S_OK);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.call);
        const std::string call = step.call;
        if (call == "Start") {
            EXPECT_HR(Start(), S_OK);
        } else if (call == "Stop") {
            EXPECT_HR(source_->Stop(), S_OK);
        } else if (call == "Pause") {
            EXPECT_HR(source_->Pause(), MF_E_INVALID_STATE_TRANSITION);
        } else {
            EXPECT_HR(stream2->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
        }
        EXPECT_EQ(DrainEventTypes(source_.Get()), step.sourceEvents);
        EXPECT_EQ(DrainEventTypes(stream.Get()), step.streamEvents);
    }
}

TEST_F(MediaSourceTest, StopOnANeverStartedSourceQueuesBothStopEvents) {
    // The stream's attribute part leads to the stream without announcing it.
    ComPtr<IMFAttributes> streamAttributes;
    ASSERT_HR(source_->GetStreamAttributes(0, streamAttributes.Put()), S_OK);
    ComPtr<IMFMediaStream> stream;
    ASSERT_HR(streamAttributes->QueryInterface(IID_IMFMediaStream, stream.PutVoid()), S_OK);
    for (int round = 0; round < 2; ++round) {
        EXPECT_HR(source_->Stop(), S_OK);
        EXPECT_EQ(DrainEventTypes(source_.Get()), Events({MESourceStopped}));
        EXPECT_EQ(DrainEventTypes(stream.Get()), Events({MEStreamStopped}));
    }
}

TEST_F(MediaSourceTest, StartArgumentsAreCheckedAndThePositionIgnored) {
    const GUID foreignFormat = MF_MT_SUBTYPE;
    EXPECT_HR(source_->Start(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_HR(source_->Start(descriptor_.Get(), &foreignFormat, nullptr),
              MF_E_UNSUPPORTED_TIME_FORMAT);
    EXPECT_TRUE(DrainEventTypes(source_.Get()).empty());

    // A deselected stream and any start position change nothing.
    ASSERT_HR(descriptor_->DeselectStream(0), S_OK);
    PROPVARIANT position;
    PropVariantInit(&position);
    position.vt = VT_UI4;
    position.ulVal = 12345;
    EXPECT_HR(source_->Start(descriptor_.Get(), &GUID_NULL, &position), S_OK);
    EXPECT_EQ(DrainEventTypes(source_.Get()), Events({MENewStream, MESourceStarted}));
}

TEST_F(MediaSourceTest, FixedAnswers) {
    DWORD characteristics = 0;
    EXPECT_HR(source_->GetCharacteristics(&characteristics), S_OK);
    EXPECT_EQ(characteristics, static_cast<DWORD>(MFMEDIASOURCE_IS_LIVE));
    EXPECT_HR(source_->GetCharacteristics(nullptr), E_POINTER);

    EXPECT_HR(source_->SetD3DManager(Unknown()), E_NOTIMPL);
    void* service = reinterpret_cast<void*>(0x1);
    EXPECT_HR(source_->GetService(GUID_NULL, IID_IUnknown, &service), MF_E_UNSUPPORTED_SERVICE);
    EXPECT_EQ(service, nullptr);
    EXPECT_HR(source_->GetService(GUID_NULL, IID_IUnknown, nullptr), MF_E_UNSUPPORTED_SERVICE);

    ULONG returned = 5;
    EXPECT_HR(source_->KsProperty(nullptr, 0, nullptr, 0, &returned), kSetNotFound);
    EXPECT_EQ(returned, 0u);
    EXPECT_HR(source_->KsMethod(nullptr, 0, nullptr, 0, nullptr), kSetNotFound);
    returned = 5;
    EXPECT_HR(source_->KsEvent(nullptr, 0, nullptr, 0, &returned), kSetNotFound);
    EXPECT_EQ(returned, 0u);

    DWORD input = 7;
    MFSampleAllocatorUsage usage = MFSampleAllocatorUsage_DoesNotAllocate;
    EXPECT_HR(source_->GetAllocatorUsage(0, &input, &usage), S_OK);
    EXPECT_EQ(input, 0u);
    EXPECT_EQ(usage, MFSampleAllocatorUsage_UsesProvidedAllocator);
    input = 7;
    usage = MFSampleAllocatorUsage_DoesNotAllocate;
    EXPECT_HR(source_->GetAllocatorUsage(1, &input, &usage), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(input, 7u);
    EXPECT_EQ(usage, MFSampleAllocatorUsage_DoesNotAllocate);
    EXPECT_HR(source_->GetAllocatorUsage(0, nullptr, &usage), E_POINTER);
    EXPECT_HR(source_->GetAllocatorUsage(1, &input, nullptr), E_POINTER);
}

// The pipeline's allocator is kept for stream 0 only, and only where it is one of the two
// kinds of video sample allocator.
TEST_F(MediaSourceTest, SetDefaultAllocatorKeepsOnlyAnAllocatorForItsStream) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator;
    ASSERT_HR(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, allocator.PutVoid()),
              S_OK);
    struct Case {
        DWORD stream;
        IUnknown* allocator;
        HRESULT expected;
    };
    const Case cases[] = {
        {0, nullptr, E_POINTER},
        {1, nullptr, E_POINTER},
        {1, allocator.Get(), MF_E_INVALIDSTREAMNUMBER},
        {0, Unknown(), E_NOINTERFACE},
        {0, allocator.Get(), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stream " << c.stream);
        EXPECT_HR(source_->SetDefaultAllocator(c.stream, c.allocator), c.expected);
    }
    ASSERT_HR(source_->Shutdown(), S_OK);
    EXPECT_HR(source_->SetDefaultAllocator(0, allocator.Get()), MF_E_SHUTDOWN);
    DWORD input = 7;
    MFSampleAllocatorUsage usage = MFSampleAllocatorUsage_DoesNotAllocate;
    EXPECT_HR(source_->GetAllocatorUsage(0, &input, &usage), MF_E_SHUTDOWN);
    EXPECT_EQ(input, 7u);
    EXPECT_EQ(usage, MFSampleAllocatorUsage_DoesNotAllocate);
}

TEST_F(MediaSourceTest, PresentationDescriptorsAreFreshCopies) {
    ComPtr<IMFPresentationDescriptor> second;
    ASSERT_HR(source_->CreatePresentationDescriptor(second.Put()), S_OK);
    EXPECT_NE(second.Get(), descriptor_.Get());
    ASSERT_HR(descriptor_->DeselectStream(0), S_OK);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    ASSERT_HR(second->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put()), S_OK);
    EXPECT_TRUE(selected) << "a caller's change reaches no other copy";
    EXPECT_HR(source_->CreatePresentationDescriptor(nullptr), E_POINTER);
}

TEST_F(MediaSourceTest, DescriptionAsTheFrameServerReadsIt) {
    DWORD count = 0;
    EXPECT_HR(descriptor_->GetStreamDescriptorCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    ASSERT_HR(descriptor_->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put()), S_OK);
    EXPECT_TRUE(selected);
    DWORD identifier = 99;
    EXPECT_HR(streamDescriptor->GetStreamIdentifier(&identifier), S_OK);
    EXPECT_EQ(identifier, 0u);
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_HR(streamDescriptor->GetMediaTypeHandler(handler.Put()), S_OK);
    DWORD types = 0;
    EXPECT_HR(handler->GetMediaTypeCount(&types), S_OK);
    EXPECT_EQ(types, kVideoModes.size());
    for (DWORD index = 0; index < types; ++index) {
        ComPtr<IMFMediaType> type;
        ASSERT_HR(handler->GetMediaTypeByIndex(index, type.Put()), S_OK);
        const VideoMode* mode = nullptr;
        EXPECT_HR(FindVideoMode(type.Get(), &mode), S_OK);
        EXPECT_EQ(mode, &kVideoModes[index]) << "type " << index;
    }
    ComPtr<IMFMediaType> current;
    ASSERT_HR(handler->GetCurrentMediaType(current.Put()), S_OK);
    GUID subtype{};
    EXPECT_HR(current->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_TRUE(IsEqualGUID(subtype, MFVideoFormat_NV12));
}

TEST_F(MediaSourceTest, StreamAttributesAreTheFourDeviceStreamItems) {
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(source_->GetStreamAttributes(0, attributes.Put()), S_OK);
    UINT32 count = 0;
    EXPECT_HR(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4u);
    GUID category{};
    EXPECT_HR(attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category), S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PINNAME_VIDEO_CAPTURE));
    struct Item {
        const GUID& key;
        UINT32 value;
    };
    for (const Item& item :
         {Item{MF_DEVICESTREAM_STREAM_ID, 0}, Item{MF_DEVICESTREAM_FRAMESERVER_SHARED, 1},
          Item{MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, 1}}) {
        UINT32 value = 99;
        EXPECT_HR(attributes->GetUINT32(item.key, &value), S_OK);
        EXPECT_EQ(value, item.value);
    }
    // The stream's own attribute part, counted on the stream.
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    ComPtr<IMFAttributes> viaStream;
    ASSERT_HR(stream->QueryInterface(IID_IMFAttributes, viaStream.PutVoid()), S_OK);
    EXPECT_EQ(viaStream.Get(), attributes.Get());

    EXPECT_HR(source_->GetStreamAttributes(1, attributes.Put()), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_HR(source_->GetStreamAttributes(0, nullptr), E_POINTER);
}

TEST_F(MediaSourceTest, SourceAttributesAreItsOwn) {
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(source_->GetSourceAttributes(attributes.Put()), S_OK);
    ComPtr<IMFAttributes> viaQuery;
    ASSERT_HR(Unknown()->QueryInterface(IID_IMFAttributes, viaQuery.PutVoid()), S_OK);
    EXPECT_EQ(attributes.Get(), viaQuery.Get());
    // Null activator: the profile collection alone.
    UINT32 count = 0;
    EXPECT_HR(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_HR(source_->GetSourceAttributes(nullptr), E_POINTER);
}

TEST_F(MediaSourceTest, AfterShutdownStateMethodsRefuseAndTheRestAnswer) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    DrainEventTypes(stream.Get());
    EXPECT_HR(source_->Shutdown(), S_OK);
    EXPECT_HR(source_->Shutdown(), MF_E_SHUTDOWN);

    ComPtr<IMFMediaEvent> event;
    DWORD characteristics = 0;
    ComPtr<IMFPresentationDescriptor> copy;
    ComPtr<IMFAttributes> attributes;
    EXPECT_HR(source_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(source_->BeginGetEvent(nullptr, nullptr), MF_E_SHUTDOWN);
    EXPECT_HR(source_->EndGetEvent(nullptr, event.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(source_->QueueEvent(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    EXPECT_HR(source_->GetCharacteristics(&characteristics), MF_E_SHUTDOWN);
    EXPECT_HR(source_->CreatePresentationDescriptor(copy.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(Start(), MF_E_SHUTDOWN);
    EXPECT_HR(source_->Stop(), MF_E_SHUTDOWN);
    EXPECT_HR(source_->Pause(), MF_E_SHUTDOWN);
    EXPECT_HR(source_->GetSourceAttributes(attributes.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(source_->GetStreamAttributes(1, attributes.Put()), MF_E_SHUTDOWN);
    // Argument checks still come first.
    EXPECT_HR(source_->Start(nullptr, nullptr, nullptr), E_INVALIDARG);
    const GUID foreignFormat = MF_MT_SUBTYPE;
    EXPECT_HR(source_->Start(descriptor_.Get(), &foreignFormat, nullptr),
              MF_E_UNSUPPORTED_TIME_FORMAT);
    EXPECT_HR(source_->GetCharacteristics(nullptr), E_POINTER);

    // Methods that depend on no state answer as before.
    CHECK_INTERFACE(Unknown(), IID_IMFMediaSource, true);
    void* service = nullptr;
    EXPECT_HR(source_->GetService(GUID_NULL, IID_IUnknown, &service), MF_E_UNSUPPORTED_SERVICE);
    DWORD input = 1;
    MFSampleAllocatorUsage usage{};
    EXPECT_HR(source_->GetAllocatorUsage(0, &input, &usage), MF_E_SHUTDOWN);
    EXPECT_HR(source_->KsProperty(nullptr, 0, nullptr, 0, nullptr), kSetNotFound);
    UINT32 count = 0;
    EXPECT_HR(source_->GetCount(&count), S_OK);

    // Shutdown queued nothing anywhere and shut the stream down too.
    ComPtr<IMFMediaStream2> stream2;
    ASSERT_HR(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid()), S_OK);
    MF_STREAM_STATE state{};
    EXPECT_HR(stream2->GetStreamState(&state), MF_E_SHUTDOWN);
    EXPECT_HR(stream->RequestSample(nullptr), MF_E_SHUTDOWN);
    IMFMediaSource* back = nullptr;
    EXPECT_HR(stream->GetMediaSource(&back), MF_E_SHUTDOWN);
}

TEST_F(MediaSourceTest, TheStreamLeadsBackToItsSource) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    ComPtr<IMFMediaSource> back;
    ASSERT_HR(stream->GetMediaSource(back.Put()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(back.Get()), Unknown());
    back = nullptr;
    EXPECT_REF(Unknown(), 1);
}

// A source let go without a shutdown while its stream lives on: the stream no longer
// reaches it.
TEST_F(MediaSourceTest, AStreamThatOutlivesItsSourceNeverHandsItOut) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    const int before = ModuleObjectCount.load();
    source_ = nullptr;
    EXPECT_EQ(ModuleObjectCount.load(), before - 1) << "the source is gone, the stream is not";
    IMFMediaSource* back = reinterpret_cast<IMFMediaSource*>(0x1);
    EXPECT_HR(stream->GetMediaSource(&back), MF_E_SHUTDOWN);
    // The stream itself still works.
    EXPECT_HR(stream->RequestSample(nullptr), S_OK);
}

TEST_F(MediaSourceTest, ABlockedReaderHoldsUpNeitherStartNorStopNorShutdown) {
    HRESULT readerResult = S_OK;
    std::vector<MediaEventType> seen;
    std::atomic<std::size_t> seenCount{0};
    std::thread reader([&] {
        for (;;) {
            ComPtr<IMFMediaEvent> event;
            readerResult = source_->GetEvent(0, event.Put());
            if (FAILED(readerResult))
                return;
            MediaEventType type = MEUnknown;
            event->GetType(&type);
            seen.push_back(type);
            ++seenCount;
        }
    });
    const std::vector<MediaEventType> all = Events({MENewStream, MESourceStarted, MESourceStopped});
    EXPECT_TRUE(ReaderWaits(source_.Get()));
    EXPECT_HR(Start(), S_OK);
    EXPECT_HR(source_->Stop(), S_OK);
    // Probed only once the queue is empty again, so that the probe takes no event.
    EXPECT_TRUE(WaitUntil([&] { return seenCount.load() >= all.size(); }));
    EXPECT_TRUE(ReaderWaits(source_.Get()));
    EXPECT_HR(source_->Shutdown(), S_OK);
    reader.join();
    EXPECT_HR(readerResult, MF_E_SHUTDOWN);
    EXPECT_EQ(seen, all);
}

TEST_F(MediaSourceTest, ConcurrentStartsStopsAndRequests) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    std::atomic<bool> done{false};
    std::thread drainer([&] {
        while (!done) {
            DrainEventTypes(source_.Get());
            DrainEventTypes(stream.Get());
        }
    });
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 3; ++caller) {
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 30; ++round) {
                switch ((round + caller) % 3) {
                    case 0:
                        Start();
                        break;
                    case 1:
                        source_->Stop();
                        break;
                    default:
                        stream->RequestSample(nullptr);
                }
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_HR(source_->Shutdown(), S_OK);
    done = true;
    drainer.join();
    EXPECT_HR(stream->RequestSample(nullptr), MF_E_SHUTDOWN);
}

}  // namespace
}  // namespace velmora::kest::camera
