// The source's events and states, its fixed answers, and how it drives its stream.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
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

// Drives a KestCameraSource through its COM methods and checks the results, the queued events and
// the reference counts. The fixture makes a source and a presentation descriptor for each test; a
// first Start queues MENewStream, and the stream that event carries is what the stream checks use.
// Source and stream have separate event queues, so a test reads or drains each one and compares
// the two lists in order. Draining empties a queue, so leftovers have to be drained before the
// call whose events are to be checked. The last two tests call the source from several threads and
// rely on Shutdown to end it.
constexpr HRESULT kSetNotFound = static_cast<HRESULT>(0x80070492);

// Gives the expected events the same vector type as DrainEventTypes returns, so EXPECT_EQ can
// compare both content and order. An empty list stands for "no event was queued".
std::vector<MediaEventType> Events(std::initializer_list<int> types) {
    std::vector<MediaEventType> result;
    for (int type : types)
        result.push_back(static_cast<MediaEventType>(type));
    return result;
}

struct RefusedCall {
    std::string name;
    std::function<HRESULT()> call;
};

HRESULT EventRefusal(IMFMediaEventGenerator* generator) {
    ComPtr<IMFMediaEvent> event;
    return generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
}

HRESULT EndEventRefusal(IMFMediaEventGenerator* generator) {
    ComPtr<IMFMediaEvent> event;
    return generator->EndGetEvent(nullptr, event.Put());
}

HRESULT KsPropertyRefusal(IKsControl* control) {
    KSPROPERTY property{};
    ULONG returned = 0;
    return control->KsProperty(&property, sizeof property, nullptr, 0, &returned);
}

HRESULT KsMethodRefusal(IKsControl* control) {
    KSMETHOD method{};
    ULONG returned = 0;
    return control->KsMethod(&method, sizeof method, nullptr, 0, &returned);
}

HRESULT KsEventRefusal(IKsControl* control) {
    ULONG returned = 0;
    return control->KsEvent(nullptr, 0, nullptr, 0, &returned);
}

// Every IMFAttributes method of `store`, each with arguments a live store takes; `other` is
// a store of the test's own with one item.
void AddAttributeCalls(const std::string& owner, IMFAttributes* store, IMFAttributes* other,
                       std::vector<RefusedCall>& calls) {
    const GUID& key = MF_MT_SUBTYPE;
    const std::vector<RefusedCall> each = {
        {"GetItem",
         [=] {
             PROPVARIANT value;
             PropVariantInit(&value);
             const HRESULT hr = store->GetItem(key, &value);
             PropVariantClear(&value);
             return hr;
         }},
        {"GetItemType",
         [=] {
             MF_ATTRIBUTE_TYPE type{};
             return store->GetItemType(key, &type);
         }},
        {"CompareItem",
         [=] {
             PROPVARIANT value;
             PropVariantInit(&value);
             value.vt = VT_UI4;
             value.ulVal = 1;
             BOOL same = FALSE;
             return store->CompareItem(key, value, &same);
         }},
        {"Compare",
         [=] {
             BOOL same = FALSE;
             return store->Compare(other, MF_ATTRIBUTES_MATCH_OUR_ITEMS, &same);
         }},
        {"GetUINT32",
         [=] {
             UINT32 value = 0;
             return store->GetUINT32(key, &value);
         }},
        {"GetUINT64",
         [=] {
             UINT64 value = 0;
             return store->GetUINT64(key, &value);
         }},
        {"GetDouble",
         [=] {
             double value = 0;
             return store->GetDouble(key, &value);
         }},
        {"GetGUID",
         [=] {
             GUID value{};
             return store->GetGUID(key, &value);
         }},
        {"GetStringLength",
         [=] {
             UINT32 length = 0;
             return store->GetStringLength(key, &length);
         }},
        {"GetString",
         [=] {
             WCHAR text[8] = {};
             UINT32 length = 0;
             return store->GetString(key, text, 8, &length);
         }},
        {"GetAllocatedString",
         [=] {
             LPWSTR text = nullptr;
             UINT32 length = 0;
             const HRESULT hr = store->GetAllocatedString(key, &text, &length);
             CoTaskMemFree(text);
             return hr;
         }},
        {"GetBlobSize",
         [=] {
             UINT32 size = 0;
             return store->GetBlobSize(key, &size);
         }},
        {"GetBlob",
         [=] {
             UINT8 blob[4] = {};
             UINT32 size = 0;
             return store->GetBlob(key, blob, 4, &size);
         }},
        {"GetAllocatedBlob",
         [=] {
             UINT8* blob = nullptr;
             UINT32 size = 0;
             const HRESULT hr = store->GetAllocatedBlob(key, &blob, &size);
             CoTaskMemFree(blob);
             return hr;
         }},
        {"GetUnknown",
         [=] {
             ComPtr<IUnknown> object;
             return store->GetUnknown(MF_DEVICEMFT_SENSORPROFILE_COLLECTION, IID_IUnknown,
                                      object.PutVoid());
         }},
        {"SetItem",
         [=] {
             PROPVARIANT value;
             PropVariantInit(&value);
             value.vt = VT_UI4;
             value.ulVal = 1;
             return store->SetItem(key, value);
         }},
        {"DeleteItem", [=] { return store->DeleteItem(key); }},
        {"DeleteAllItems", [=] { return store->DeleteAllItems(); }},
        {"SetUINT32", [=] { return store->SetUINT32(key, 1); }},
        {"SetUINT64", [=] { return store->SetUINT64(key, 1); }},
        {"SetDouble", [=] { return store->SetDouble(key, 1.0); }},
        {"SetGUID", [=] { return store->SetGUID(key, GUID_NULL); }},
        {"SetString",
         [=] {
             const WCHAR text[] = {'x', 0};
             return store->SetString(key, text);
         }},
        {"SetBlob",
         [=] {
             const UINT8 blob[2] = {1, 2};
             return store->SetBlob(key, blob, 2);
         }},
        {"SetUnknown", [=] { return store->SetUnknown(key, other); }},
        {"LockStore", [=] { return store->LockStore(); }},
        {"UnlockStore", [=] { return store->UnlockStore(); }},
        {"GetCount",
         [=] {
             UINT32 count = 0;
             return store->GetCount(&count);
         }},
        {"GetItemByIndex",
         [=] {
             GUID itemKey{};
             PROPVARIANT value;
             PropVariantInit(&value);
             const HRESULT hr = store->GetItemByIndex(0, &itemKey, &value);
             PropVariantClear(&value);
             return hr;
         }},
        {"CopyAllItems", [=] { return store->CopyAllItems(other); }},
    };
    for (const RefusedCall& call : each)
        calls.push_back({owner + " attributes " + call.name, call.call});
}

// Holds one source, made with a null activator, and one descriptor taken from it. Tests may shut
// the source down or release it themselves; TearDown copes with both.
class MediaSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before MakeSource, so that it is in force for everything the source does from its
        // creation on.
        testing::UsePrivateObjectNamespace();
        // Starts as a failure, so a MakeSource that leaves it unwritten fails the check below.
        HRESULT hr = E_FAIL;
        source_ = MakeSource(nullptr, &hr);
        ASSERT_HR(hr, S_OK);
        ASSERT_HR(source_->CreatePresentationDescriptor(descriptor_.Put()), S_OK);
    }
    void TearDown() override {
        // Null when MakeSource gave nothing, since TearDown runs even after a fatal failure in
        // SetUp, or when a test released the source. The result of Shutdown is ignored because a
        // test that already shut the source down gets MF_E_SHUTDOWN here.
        if (source_)
            source_->Shutdown();
        testing::RemoveSection(kFrameChannelName);
    }

    // The null time format and null position are both accepted by the source, so a failure comes
    // from its state and not from these arguments.
    HRESULT Start() { return source_->Start(descriptor_.Get(), nullptr, nullptr); }

    // Starts and returns the stream announced by the first event.
    ComPtr<IMFMediaStream> StartAndTakeStream() {
        // EXPECT rather than ASSERT, because the ASSERT macros can only be used in a function
        // returning void. A missing event gives a null stream, which the callers check.
        EXPECT_HR(Start(), S_OK);
        ComPtr<IMFMediaEvent> announcement = NextEvent(source_.Get());
        if (!announcement)
            return nullptr;
        ComPtr<IMFMediaStream> stream = StreamOfEvent(announcement.Get());
        // Empties the source's queue only. MEStreamStarted stays in the stream's own queue, so a
        // test that compares stream events must drain that one first.
        DrainEventTypes(source_.Get());
        return stream;
    }

    // The class has several COM bases, so a direct conversion to IUnknown would be ambiguous.
    // Going through IMFMediaSourceEx picks one base, and the identity and reference checks all use
    // this same pointer.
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
    // IMFMediaSource2 extends IMFMediaSourceEx, so support for the base must not be taken as
    // support for the derived interface.
    CHECK_INTERFACE(Unknown(), IID_IMFMediaSource2, false);
    CHECK_INTERFACE(Unknown(), IID_IMFMediaStream, false);
    CHECK_INTERFACE(Unknown(), IID_IMFActivate, false);
    EXPECT_HR(Unknown()->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The one reference left is source_'s: no query above leaked one, and the descriptor from
    // SetUp holds none on the source.
    EXPECT_REF(Unknown(), 1);
}

// Takes the events one at a time, because the first carries the stream and the second carries a
// value to be examined.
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
    // The source's started event carries a time as a 64-bit integer, unlike the stream's started
    // event, which carries no value.
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_HR(started->GetValue(&value), S_OK);
    EXPECT_EQ(value.vt, VT_I8);
    EXPECT_GT(value.hVal.QuadPart, 0);
    // The clock is read after the event was made, so the event's time can equal it but not exceed
    // it.
    EXPECT_LE(value.hVal.QuadPart, MFGetSystemTime());
    PropVariantClear(&value);
    EXPECT_TRUE(DrainEventTypes(source_.Get()).empty());

    EXPECT_EQ(DrainEventTypes(stream.Get()), Events({MEStreamStarted}));
    ComPtr<IMFMediaStream2> stream2;
    ASSERT_HR(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid()), S_OK);
    // Zero is MF_STREAM_STATE_STOPPED, so a call that wrote nothing would not pass as running.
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
        MF_STREAM_STATE after;
    };
    // MENewStream only for the first Start in which the stream appears; every
    // MESourceStarted with the stream's MEStreamStarted.
    const Step steps[] = {
        {"Start", Events({MEUpdatedStream, MESourceStarted}), Events({MEStreamStarted}),
         MF_STREAM_STATE_RUNNING},
        {"Stop", Events({MESourceStopped}), Events({MEStreamStopped}), MF_STREAM_STATE_STOPPED},
        {"Stop", Events({MESourceStopped}), Events({MEStreamStopped}), MF_STREAM_STATE_STOPPED},
        {"Start", Events({MEUpdatedStream, MESourceStarted}), Events({MEStreamStarted}),
         MF_STREAM_STATE_RUNNING},
        {"StreamStop", {}, Events({MEStreamStopped}), MF_STREAM_STATE_STOPPED},
        {"Start", Events({MEUpdatedStream, MESourceStarted}), Events({MEStreamStarted}),
         MF_STREAM_STATE_RUNNING},
        {"Pause", {}, {}, MF_STREAM_STATE_RUNNING},
    };
    ComPtr<IMFMediaStream2> stream2;
    ASSERT_HR(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid()), S_OK);
    for (const Step& step : steps) {
        const std::string call = step.call;
        SCOPED_TRACE(call);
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
        MF_STREAM_STATE state{};
        EXPECT_HR(stream2->GetStreamState(&state), S_OK);
        EXPECT_EQ(state, step.after);
    }
}

// A Start whose descriptor leaves the stream out starts the source alone: the stream is
// neither announced nor started, and stops if it ran; the next Start that selects it
// announces it as new only if none did before.
TEST_F(MediaSourceTest, AStreamLeftOutOfTheDescriptorGetsNoEventsAndStops) {
    ComPtr<IMFAttributes> streamAttributes;
    ASSERT_HR(source_->GetStreamAttributes(0, streamAttributes.Put()), S_OK);
    ComPtr<IMFMediaStream2> stream;
    ASSERT_HR(streamAttributes->QueryInterface(IID_IMFMediaStream2, stream.PutVoid()), S_OK);
    struct Step {
        const char* call;
        std::vector<MediaEventType> sourceEvents;
        std::vector<MediaEventType> streamEvents;
        MF_STREAM_STATE after;
    };
    const Step steps[] = {
        {"StartWithout", Events({MESourceStarted}), {}, MF_STREAM_STATE_STOPPED},
        {"Stop", Events({MESourceStopped}), {}, MF_STREAM_STATE_STOPPED},
        {"StartWith", Events({MENewStream, MESourceStarted}), Events({MEStreamStarted}),
         MF_STREAM_STATE_RUNNING},
        {"StartWithout", Events({MESourceStarted}), {}, MF_STREAM_STATE_STOPPED},
        {"StartWith", Events({MEUpdatedStream, MESourceStarted}), Events({MEStreamStarted}),
         MF_STREAM_STATE_RUNNING},
        {"Stop", Events({MESourceStopped}), Events({MEStreamStopped}), MF_STREAM_STATE_STOPPED},
    };
    for (const Step& step : steps) {
        const std::string call = step.call;
        SCOPED_TRACE(call);
        if (call == "Stop") {
            EXPECT_HR(source_->Stop(), S_OK);
        } else {
            ASSERT_HR(
                call == "StartWith" ? descriptor_->SelectStream(0) : descriptor_->DeselectStream(0),
                S_OK);
            EXPECT_HR(Start(), S_OK);
        }
        EXPECT_EQ(DrainEventTypes(source_.Get()), step.sourceEvents);
        EXPECT_EQ(DrainEventTypes(stream.Get()), step.streamEvents);
        MF_STREAM_STATE state{};
        EXPECT_HR(stream->GetStreamState(&state), S_OK);
        EXPECT_EQ(state, step.after);
        if (step.after == MF_STREAM_STATE_STOPPED) {
            EXPECT_HR(stream->RequestSample(nullptr), MF_E_MEDIA_SOURCE_WRONGSTATE);
            EXPECT_TRUE(DrainEventTypes(stream.Get()).empty());
        }
    }
}

TEST_F(MediaSourceTest, StopOnANeverStartedSourceQueuesBothStopEvents) {
    // The stream's attribute part leads to the stream without announcing it.
    ComPtr<IMFAttributes> streamAttributes;
    // The usual way to the stream is the event of a first Start, which would spoil the case under
    // test.
    ASSERT_HR(source_->GetStreamAttributes(0, streamAttributes.Put()), S_OK);
    ComPtr<IMFMediaStream> stream;
    ASSERT_HR(streamAttributes->QueryInterface(IID_IMFMediaStream, stream.PutVoid()), S_OK);
    // The second round shows that Stop is not suppressed on a source that is already stopped.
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

    // Any start position changes nothing.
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
    // Selection is state inside the descriptor. If both calls shared one object, this change would
    // show in the second.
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
    // Preset to 99 because the expected identifier is 0, which an unwritten zero would also match.
    DWORD identifier = 99;
    EXPECT_HR(streamDescriptor->GetStreamIdentifier(&identifier), S_OK);
    EXPECT_EQ(identifier, 0u);
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_HR(streamDescriptor->GetMediaTypeHandler(handler.Put()), S_OK);
    DWORD types = 0;
    EXPECT_HR(handler->GetMediaTypeCount(&types), S_OK);
    EXPECT_EQ(types, kVideoModes.size());
    // Index n of the handler must be entry n of kVideoModes. The addresses are compared, so an
    // equal mode at another position in the table would fail.
    for (DWORD index = 0; index < types; ++index) {
        ComPtr<IMFMediaType> type;
        ASSERT_HR(handler->GetMediaTypeByIndex(index, type.Put()), S_OK);
        const VideoMode* mode = nullptr;
        EXPECT_HR(FindVideoMode(type.Get(), &mode), S_OK);
        EXPECT_EQ(mode, &kVideoModes[index]) << "type " << index;
    }
    ComPtr<IMFMediaType> current;
    // No type has been set on the handler, so this is the default a client gets without choosing
    // one.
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
    // One category GUID plus the three UINT32 items below make 4, so an added attribute has to be
    // counted here too.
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
        // 99 is none of the expected values, so an item that is missing can't pass by chance.
        UINT32 value = 99;
        EXPECT_HR(attributes->GetUINT32(item.key, &value), S_OK);
        EXPECT_EQ(value, item.value);
    }
    // The stream's own attribute part, counted on the stream.
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    ComPtr<IMFAttributes> viaStream;
    ASSERT_HR(stream->QueryInterface(IID_IMFAttributes, viaStream.PutVoid()), S_OK);
    // The same pointer both ways: the source hands out the stream's live attributes and not a
    // copy.
    EXPECT_EQ(viaStream.Get(), attributes.Get());

    EXPECT_HR(source_->GetStreamAttributes(1, attributes.Put()), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_HR(source_->GetStreamAttributes(0, nullptr), E_POINTER);
}

TEST_F(MediaSourceTest, SourceAttributesAreItsOwn) {
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(source_->GetSourceAttributes(attributes.Put()), S_OK);
    ComPtr<IMFAttributes> viaQuery;
    ASSERT_HR(Unknown()->QueryInterface(IID_IMFAttributes, viaQuery.PutVoid()), S_OK);
    // Here too both ways lead to one object, so a change made through either is seen through the
    // other.
    EXPECT_EQ(attributes.Get(), viaQuery.Get());
    // Null activator: the profile collection alone.
    UINT32 count = 0;
    EXPECT_HR(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_HR(source_->GetSourceAttributes(nullptr), E_POINTER);
}

// Every method of the source and of its stream but IUnknown's, each with arguments it takes
// while the source lives, and the attribute methods of both reached through the source.
TEST_F(MediaSourceTest, AfterShutdownEveryMethodButIUnknownsAnswersShutdown) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    DrainEventTypes(stream.Get());
    ComPtr<IMFMediaStream2> stream2;
    ASSERT_HR(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid()), S_OK);
    ComPtr<IKsControl> streamKs;
    ASSERT_HR(stream->QueryInterface(IID_IKsControl, streamKs.PutVoid()), S_OK);
    ComPtr<IMFAttributes> sourceAttributes;
    ASSERT_HR(source_->GetSourceAttributes(sourceAttributes.Put()), S_OK);
    ComPtr<IMFAttributes> streamAttributes;
    ASSERT_HR(source_->GetStreamAttributes(0, streamAttributes.Put()), S_OK);
    ComPtr<IMFAttributes> other;
    ASSERT_HR(MFCreateAttributes(other.Put(), 1), S_OK);
    ASSERT_HR(other->SetUINT32(MF_MT_SUBTYPE, 1), S_OK);
    EXPECT_HR(source_->Shutdown(), S_OK);

    KestCameraSource* source = source_.Get();
    IMFPresentationDescriptor* descriptor = descriptor_.Get();
    std::vector<RefusedCall> calls = {
        {"source GetEvent", [=] { return EventRefusal(source); }},
        {"source BeginGetEvent", [=] { return source->BeginGetEvent(nullptr, nullptr); }},
        {"source EndGetEvent", [=] { return EndEventRefusal(source); }},
        {"source QueueEvent",
         [=] { return source->QueueEvent(MEError, GUID_NULL, S_OK, nullptr); }},
        {"GetCharacteristics",
         [=] {
             DWORD characteristics = 0;
             return source->GetCharacteristics(&characteristics);
         }},
        {"CreatePresentationDescriptor",
         [=] {
             ComPtr<IMFPresentationDescriptor> copy;
             return source->CreatePresentationDescriptor(copy.Put());
         }},
        {"Start", [=] { return source->Start(descriptor, nullptr, nullptr); }},
        {"Stop", [=] { return source->Stop(); }},
        {"Pause", [=] { return source->Pause(); }},
        {"Shutdown", [=] { return source->Shutdown(); }},
        {"GetSourceAttributes",
         [=] {
             ComPtr<IMFAttributes> attributes;
             return source->GetSourceAttributes(attributes.Put());
         }},
        {"GetStreamAttributes",
         [=] {
             ComPtr<IMFAttributes> attributes;
             return source->GetStreamAttributes(0, attributes.Put());
         }},
        {"SetD3DManager", [=] { return source->SetD3DManager(nullptr); }},
        {"GetService",
         [=] {
             void* service = nullptr;
             return source->GetService(GUID_NULL, IID_IUnknown, &service);
         }},
        {"source KsProperty", [=] { return KsPropertyRefusal(source); }},
        {"source KsMethod", [=] { return KsMethodRefusal(source); }},
        {"source KsEvent", [=] { return KsEventRefusal(source); }},
        {"stream GetEvent", [s = stream.Get()] { return EventRefusal(s); }},
        {"stream BeginGetEvent", [s = stream.Get()] { return s->BeginGetEvent(nullptr, nullptr); }},
        {"stream EndGetEvent", [s = stream.Get()] { return EndEventRefusal(s); }},
        {"stream QueueEvent",
         [s = stream.Get()] { return s->QueueEvent(MEError, GUID_NULL, S_OK, nullptr); }},
        {"GetMediaSource",
         [s = stream.Get()] {
             ComPtr<IMFMediaSource> back;
             return s->GetMediaSource(back.Put());
         }},
        {"GetStreamDescriptor",
         [s = stream.Get()] {
             ComPtr<IMFStreamDescriptor> streamDescriptor;
             return s->GetStreamDescriptor(streamDescriptor.Put());
         }},
        {"RequestSample", [s = stream.Get()] { return s->RequestSample(nullptr); }},
        {"SetStreamState running",
         [s = stream2.Get()] { return s->SetStreamState(MF_STREAM_STATE_RUNNING); }},
        {"SetStreamState stopped",
         [s = stream2.Get()] { return s->SetStreamState(MF_STREAM_STATE_STOPPED); }},
        {"GetStreamState",
         [s = stream2.Get()] {
             MF_STREAM_STATE state{};
             return s->GetStreamState(&state);
         }},
        {"stream KsProperty", [s = streamKs.Get()] { return KsPropertyRefusal(s); }},
        {"stream KsMethod", [s = streamKs.Get()] { return KsMethodRefusal(s); }},
        {"stream KsEvent", [s = streamKs.Get()] { return KsEventRefusal(s); }},
    };
    AddAttributeCalls("source", sourceAttributes.Get(), other.Get(), calls);
    AddAttributeCalls("stream", streamAttributes.Get(), other.Get(), calls);
    for (const RefusedCall& refused : calls)
        EXPECT_HR(refused.call(), MF_E_SHUTDOWN) << refused.name;

    // Argument checks still come first.
    EXPECT_HR(source_->Start(nullptr, nullptr, nullptr), E_INVALIDARG);
    const GUID foreignFormat = MF_MT_SUBTYPE;
    EXPECT_HR(source_->Start(descriptor_.Get(), &foreignFormat, nullptr),
              MF_E_UNSUPPORTED_TIME_FORMAT);
    EXPECT_HR(source_->GetCharacteristics(nullptr), E_POINTER);
    EXPECT_HR(stream2->GetStreamState(nullptr), E_POINTER);

    // IUnknown answers as before, and no call reached the test's own store.
    CHECK_INTERFACE(Unknown(), IID_IMFMediaSource, true);
    CHECK_INTERFACE(stream.Get(), IID_IMFMediaStream, true);
    UINT32 count = 0;
    EXPECT_HR(other->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(MediaSourceTest, TheStreamLeadsBackToItsSource) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    ComPtr<IMFMediaSource> back;
    ASSERT_HR(stream->GetMediaSource(back.Put()), S_OK);
    // Both sides are compared as IUnknown; back goes through IMFMediaSource and must still give
    // the same address.
    EXPECT_EQ(static_cast<IUnknown*>(back.Get()), Unknown());
    // GetMediaSource returns a counted reference, which has to go before the count is read. The 1
    // that remains is source_'s, so the stream itself keeps no counted reference to its source.
    back = nullptr;
    EXPECT_REF(Unknown(), 1);
}

// A source let go without a shutdown while its stream lives on: the stream no longer
// reaches it.
TEST_F(MediaSourceTest, AStreamThatOutlivesItsSourceNeverHandsItOut) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    // Taken while both objects live, so that only the change matters and not how many objects
    // exist in total.
    const int before = ModuleObjectCount.load();
    // Drops the last reference, which destroys the source without Shutdown. TearDown then finds
    // null and skips its own call.
    source_ = nullptr;
    EXPECT_EQ(ModuleObjectCount.load(), before - 1) << "the source is gone, the stream is not";
    // A raw pointer, because a ComPtr would try to release this made-up address.
    IMFMediaSource* back = reinterpret_cast<IMFMediaSource*>(0x1);
    EXPECT_HR(stream->GetMediaSource(&back), MF_E_SHUTDOWN);
    // The stream itself still works.
    EXPECT_HR(stream->RequestSample(nullptr), S_OK);
}

TEST_F(MediaSourceTest, ABlockedReaderHoldsUpNeitherStartNorStopNorShutdown) {
    // readerResult and seen are written by the reader alone and read only after join, so they need
    // no lock. seenCount is atomic because this thread polls it while the reader runs.
    HRESULT readerResult = S_OK;
    std::vector<MediaEventType> seen;
    std::atomic<std::size_t> seenCount{0};
    // From here to the join the checks are EXPECT: a fatal ASSERT would return and destroy a
    // joinable thread, which terminates the process.
    std::thread reader([&] {
        for (;;) {
            ComPtr<IMFMediaEvent> event;
            // Flag 0 makes GetEvent block until an event arrives or the queue is shut down, which
            // is also the loop's only way out.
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
    // Makes sure the reader is already blocked, so that Start and Stop really run against a
    // waiting GetEvent.
    EXPECT_TRUE(ReaderWaits(source_.Get()));
    EXPECT_HR(Start(), S_OK);
    EXPECT_HR(source_->Stop(), S_OK);
    // Probed only once the queue is empty again, so that the probe takes no event.
    EXPECT_TRUE(WaitUntil([&] { return seenCount.load() >= all.size(); }));
    EXPECT_TRUE(ReaderWaits(source_.Get()));
    // Has to come before the join: the failing GetEvent it causes is what ends the reader.
    EXPECT_HR(source_->Shutdown(), S_OK);
    reader.join();
    EXPECT_HR(readerResult, MF_E_SHUTDOWN);
    EXPECT_EQ(seen, all);
}

TEST_F(MediaSourceTest, ConcurrentStartsStopsAndRequests) {
    ComPtr<IMFMediaStream> stream = StartAndTakeStream();
    ASSERT_TRUE(stream);
    std::atomic<bool> done{false};
    // Keeps emptying both queues during the calls, so event reading takes part in the contention
    // as well.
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
                // The offset gives the three callers different calls for the same round number: in
                // round 0 they are Start, Stop and RequestSample, in round 1 Stop, RequestSample
                // and Start. Over 30 rounds each caller makes each call 10 times. The results are
                // ignored, since they depend on how the threads interleave.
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
    // The drainer is still reading here, so the shutdown also meets concurrent event calls.
    EXPECT_HR(source_->Shutdown(), S_OK);
    done = true;
    drainer.join();
    EXPECT_HR(stream->RequestSample(nullptr), MF_E_SHUTDOWN);
}

}  // namespace
}  // namespace velmora::kest::camera
