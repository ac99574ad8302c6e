// The camera as a third party sees it: the built library loaded by path, nothing used but
// its exports and the Media Foundation interfaces, and a producer in another process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "server/camera_source_clsid.h"
#include "tests/black_box/camera_activation.h"
#include "tests/black_box/camera_events.h"
#include "tests/black_box/camera_library.h"
#include "tests/black_box/expected_pictures.h"
#include "tests/black_box/numbered_frames.h"
#include "tests/black_box/sample_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera::testing {
namespace {

// Given to the producer as its argument; it is also the highest frame number the client may see
// and the one that must remain once the producer has ended.
constexpr std::uint32_t kProducedFrames = 40;
// Bounds on requests, never on time: the placeholder returns 250 ms after the last frame,
// a few hundred requests at most even on a slow machine.
constexpr int kMaxRequests = 20000;
// Requests in one format before the client switches to the other.
constexpr int kRequestsPerFormat = 3;

// A class the library does not serve, used to check that a request for it is refused.
constexpr GUID kForeignClsid = {
    0x0B6D1D1E, 0x7A4C, 0x4E55, {0x9C, 0x1F, 0x63, 0x2A, 0x0D, 0x41, 0x88, 0x17}};

// Each test gets its own fixture object and loads the library anew. The channel is removed both
// before and after a test, so frames left by one run do not reach the next. A failed load ends the
// test before its body runs.
class BlackBoxClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RemoveRealChannel();
        ASSERT_TRUE(library_.Load())
            << "cannot load " << KEST_CAMERA_LIBRARY << " with its four exports";
    }
    void TearDown() override { RemoveRealChannel(); }

    CameraLibrary library_;
};

// A started source, its one stream and that stream's format switch.
struct RunningCamera {
    // Declared first and so destroyed last: when a failed ASSERT leaves a test early, the stream,
    // handler and presentation are released before the activated camera.
    ActivatedCamera activated;
    ComPtr<IMFPresentationDescriptor> presentation;
    ComPtr<IMFMediaTypeHandler> handler;
    ComPtr<IMFMediaStream> stream;
    // Handed to each sample request in turn, so it carries on across format switches and must not
    // be reset between them.
    LONGLONG lastSampleTime = 0;
    std::vector<std::uint8_t> bytes;
};

// Starts the source and takes its announcements: the new stream, the start, the stream's
// start.
::testing::AssertionResult StartStream(IMFMediaSource* source,
                                       IMFPresentationDescriptor* presentation,
                                       ComPtr<IMFMediaStream>* stream) {
    // An empty start position with GUID_NULL as the time format asks for a start from the current
    // position.
    PROPVARIANT startPosition;
    PropVariantInit(&startPosition);
    if (const HRESULT hr = source->Start(presentation, &GUID_NULL, &startPosition); FAILED(hr))
        return ::testing::AssertionFailure()
               << "Start -> " << velmora::kest::testing::HresultText(hr);
    ComPtr<IUnknown> announced;
    // The order of these calls is the order the test demands of the events. The new stream has to
    // come first, since its event carries the object from which the stream interface is queried,
    // and the last event is read from that stream.
    if (::testing::AssertionResult taken = TakeEvent(source, MENewStream, &announced); !taken)
        return taken;
    if (const HRESULT hr = announced->QueryInterface(IID_IMFMediaStream, stream->PutVoid());
        FAILED(hr))
        return ::testing::AssertionFailure()
               << "the new stream -> " << velmora::kest::testing::HresultText(hr);
    if (::testing::AssertionResult taken = TakeEvent(source, MESourceStarted); !taken)
        return taken;
    return TakeEvent(stream->Get(), MEStreamStarted);
}

struct FormatCase {
    const GUID* subtype;
    SampleFormat format;
};

// The position matters: the frame loop picks a format by index, 0 for NV12 and 1 for RGB32.
constexpr FormatCase kFormats[] = {{&MFVideoFormat_NV12, SampleFormat::Nv12},
                                   {&MFVideoFormat_RGB32, SampleFormat::Rgb32}};

TEST_F(BlackBoxClientTest, ExportsServeOnlyTheCameraClassAndCountWhatTheyHandOut) {
    // Nothing has been handed out yet, so this is the state that the later checks must come back
    // to.
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);

    // A pointer that is not null to begin with, so the null check below proves that the refused
    // call cleared it.
    void* object = &object;
    EXPECT_HR(library_.DllGetClassObject(kForeignClsid, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    object = &object;
    // The class is known here, so a factory does get made, but it has no IMFActivate. The failed
    // query must leave neither a pointer nor a live factory, which the unload check after it
    // confirms.
    EXPECT_HR(library_.DllGetClassObject(CameraSourceClsid, IID_IMFActivate, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);

    {
        // The scope releases the activator before the library is asked again whether it may go.
        ComPtr<IClassFactory> factory;
        ASSERT_HR(
            library_.DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory.PutVoid()),
            S_OK);
        // One reference means that the creation reference was dropped and only the one from the
        // query is left.
        EXPECT_REF(factory.Get(), 1);
        EXPECT_HR(library_.DllCanUnloadNow(), S_FALSE);
        ComPtr<IMFActivate> activator;
        ASSERT_HR(factory->CreateInstance(nullptr, IID_IMFActivate, activator.PutVoid()), S_OK);
        CHECK_INTERFACE(activator.Get(), IID_IMFAttributes, true);
        // The activator is not the media source itself; a client reaches that through
        // ActivateObject.
        CHECK_INTERFACE(activator.Get(), IID_IMFMediaSource, false);
        GUID clsid = GUID_NULL;
        EXPECT_HR(activator->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid), S_OK);
        EXPECT_TRUE(IsEqualGUID(clsid, CameraSourceClsid));
        // With the factory gone, only the activator's own module token can hold the library.
        factory = nullptr;
        // The activator alone still keeps the library in use.
        EXPECT_HR(library_.DllCanUnloadNow(), S_FALSE);
    }
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
    EXPECT_TRUE(library_.Unload());
}

// The offered types in order: the original 1080p60 pair first, then YUY2, 30 fps and the
// smaller 16:9 sizes.
struct OfferedMode {
    UINT32 width;
    UINT32 height;
    UINT32 fps;
    const GUID* subtype;
};
// The order is part of what is tested, as each entry is compared with the media type of the same
// index. The rate test also relies on it: it picks index 0 for 60 fps and index 3 for 30 fps, both
// NV12 at 1920x1080. A mode inserted ahead of those shifts the indices there.
constexpr OfferedMode kOfferedModes[] = {
    {1920, 1080, 60, &MFVideoFormat_NV12},  {1920, 1080, 60, &MFVideoFormat_RGB32},
    {1920, 1080, 60, &MFVideoFormat_YUY2},  {1920, 1080, 30, &MFVideoFormat_NV12},
    {1920, 1080, 30, &MFVideoFormat_RGB32}, {1920, 1080, 30, &MFVideoFormat_YUY2},
    {1280, 720, 60, &MFVideoFormat_NV12},   {1280, 720, 60, &MFVideoFormat_RGB32},
    {1280, 720, 60, &MFVideoFormat_YUY2},   {1280, 720, 30, &MFVideoFormat_NV12},
    {1280, 720, 30, &MFVideoFormat_RGB32},  {1280, 720, 30, &MFVideoFormat_YUY2},
    {640, 360, 30, &MFVideoFormat_NV12},    {640, 360, 30, &MFVideoFormat_RGB32},
    {640, 360, 30, &MFVideoFormat_YUY2},
};

// Reads the source's description without starting it: the live flag, the single selected stream
// with identifier 0, the full list of media types and the type that is current before a client
// chooses one.
TEST_F(BlackBoxClientTest, ActivatedSourceOffersItsFifteenModesNv12At1080p60First) {
    ActivatedCamera camera;
    ASSERT_TRUE(Activate(library_, camera));
    DWORD characteristics = 0;
    EXPECT_HR(camera.source->GetCharacteristics(&characteristics), S_OK);
    EXPECT_EQ(characteristics, static_cast<DWORD>(MFMEDIASOURCE_IS_LIVE));

    ComPtr<IMFPresentationDescriptor> presentation;
    ASSERT_HR(camera.source->CreatePresentationDescriptor(presentation.Put()), S_OK);
    DWORD streams = 0;
    EXPECT_HR(presentation->GetStreamDescriptorCount(&streams), S_OK);
    EXPECT_EQ(streams, 1u);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> descriptor;
    ASSERT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.Put()), S_OK);
    EXPECT_TRUE(selected);
    // Starts at a value other than the expected 0, so a call that writes nothing cannot pass.
    DWORD identifier = 99;
    EXPECT_HR(descriptor->GetStreamIdentifier(&identifier), S_OK);
    EXPECT_EQ(identifier, 0u);

    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_HR(descriptor->GetMediaTypeHandler(handler.Put()), S_OK);
    DWORD count = 0;
    EXPECT_HR(handler->GetMediaTypeCount(&count), S_OK);
    // An ASSERT and not an EXPECT, because the loop uses the camera's count to index kOfferedModes
    // and a larger count would read past its end.
    ASSERT_EQ(count, std::size(kOfferedModes));
    for (DWORD index = 0; index < count; ++index) {
        SCOPED_TRACE(::testing::Message() << "media type " << index);
        ComPtr<IMFMediaType> type;
        ASSERT_HR(handler->GetMediaTypeByIndex(index, type.Put()), S_OK);
        GUID major = GUID_NULL;
        GUID subtype = GUID_NULL;
        UINT64 size = 0;
        UINT64 rate = 0;
        EXPECT_HR(type->GetGUID(MF_MT_MAJOR_TYPE, &major), S_OK);
        EXPECT_HR(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
        EXPECT_HR(type->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
        EXPECT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
        EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Video));
        const OfferedMode& mode = kOfferedModes[index];
        EXPECT_TRUE(IsEqualGUID(subtype, *mode.subtype));
        // Media Foundation packs two 32-bit values into one attribute, the first in the high half:
        // 1920x1080 is 0x0000078000000438.
        EXPECT_EQ(size, (UINT64{mode.width} << 32) | mode.height);
        // The rate is packed the same way as numerator over denominator, so 60 fps is 60 in the
        // high half and 1 in the low half.
        EXPECT_EQ(rate, (UINT64{mode.fps} << 32) | 1);
    }
    // No type has been set on this handler, so the current one is the camera's own default.
    ComPtr<IMFMediaType> current;
    ASSERT_HR(handler->GetCurrentMediaType(current.Put()), S_OK);
    GUID subtype = GUID_NULL;
    EXPECT_HR(current->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_TRUE(IsEqualGUID(subtype, MFVideoFormat_NV12));

    // All that was obtained from the source is released before closing, so that nothing of the
    // test's own keeps the library in use at the last check.
    current = nullptr;
    handler = nullptr;
    descriptor = nullptr;
    presentation = nullptr;
    EXPECT_TRUE(camera.Close());
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
}

// Placeholder first, then the producer's frames byte for byte in both formats, then the
// placeholder again once the producer has gone quiet; at the end nothing is left alive.
TEST_F(BlackBoxClientTest, ShowsPlaceholderThenProducerFramesThenPlaceholderAgain) {
    RunningCamera camera;
    ASSERT_TRUE(Activate(library_, camera.activated));
    IMFMediaSource* source = camera.activated.source.Get();

    ASSERT_HR(source->CreatePresentationDescriptor(camera.presentation.Put()), S_OK);
    {
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> descriptor;
        ASSERT_HR(camera.presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.Put()),
                  S_OK);
        ASSERT_HR(descriptor->GetMediaTypeHandler(camera.handler.Put()), S_OK);
    }
    ASSERT_TRUE(SelectFormat(camera.handler.Get(), MFVideoFormat_RGB32));

    PROPVARIANT startPosition;
    PropVariantInit(&startPosition);
    ASSERT_HR(source->Start(camera.presentation.Get(), &GUID_NULL, &startPosition), S_OK);
    {
        ComPtr<IUnknown> announced;
        ASSERT_TRUE(TakeEvent(source, MENewStream, &announced));
        ASSERT_HR(announced->QueryInterface(IID_IMFMediaStream, camera.stream.PutVoid()), S_OK);
        ASSERT_TRUE(TakeEvent(source, MESourceStarted));
    }
    IMFMediaStream* stream = camera.stream.Get();
    ASSERT_TRUE(TakeEvent(stream, MEStreamStarted));

    // Before any producer: the placeholder, in both formats.
    ExpectedPictures expected;
    std::uint32_t frame = 99;
    ASSERT_TRUE(RequestOneSample(stream, camera.lastSampleTime, camera.bytes));
    ASSERT_TRUE(expected.NotePlaceholder(SampleFormat::Rgb32, camera.bytes));
    ASSERT_TRUE(SelectFormat(camera.handler.Get(), MFVideoFormat_NV12));
    ASSERT_TRUE(RequestOneSample(stream, camera.lastSampleTime, camera.bytes));
    ASSERT_TRUE(expected.Identify(SampleFormat::Nv12, camera.bytes, frame));
    EXPECT_EQ(frame, 0u);

    // While the producer runs: only its frames, in publishing order, or the placeholder.
    ChildProcess producer;
    ASSERT_TRUE(producer.Start(ProgramBesideThisOne("black_box_producer"),
                               {std::to_string(kProducedFrames)}));
    std::uint32_t newest = 0;
    int framesSeen[2] = {0, 0};
    std::uint32_t lastFrameSeen[2] = {0, 0};
    int requests = 0;
    for (; requests < kMaxRequests && !producer.HasExited(); ++requests) {
        const FormatCase& format = kFormats[(requests / kRequestsPerFormat) % 2];
        const int which = format.format == SampleFormat::Nv12 ? 0 : 1;
        ASSERT_TRUE(SelectFormat(camera.handler.Get(), *format.subtype));
        ASSERT_TRUE(RequestOneSample(stream, camera.lastSampleTime, camera.bytes));
        ASSERT_TRUE(expected.Identify(format.format, camera.bytes, frame))
            << "request " << requests;
        if (frame == 0)
            continue;
        ASSERT_GE(frame, newest) << "an older frame came back after a newer one";
        ASSERT_LE(frame, kProducedFrames);
        newest = frame;
        if (frame != lastFrameSeen[which]) {
            lastFrameSeen[which] = frame;
            ++framesSeen[which];
        }
    }
    ASSERT_TRUE(producer.HasExited())
        << "the producer still runs after " << requests << " requests";
    ASSERT_EQ(producer.Wait(), 0) << "the producer failed";
    EXPECT_GE(framesSeen[0], 5) << "distinct producer frames seen in NV12";
    EXPECT_GE(framesSeen[1], 5) << "distinct producer frames seen in RGB32";

    // After the last frame: that frame until the placeholder is due, then the placeholder.
    bool placeholderBack = false;
    ASSERT_TRUE(SelectFormat(camera.handler.Get(), MFVideoFormat_NV12));
    for (requests = 0; requests < kMaxRequests && !placeholderBack; ++requests) {
        ASSERT_TRUE(RequestOneSample(stream, camera.lastSampleTime, camera.bytes));
        ASSERT_TRUE(expected.Identify(SampleFormat::Nv12, camera.bytes, frame));
        if (frame == 0)
            placeholderBack = true;
        else
            ASSERT_EQ(frame, kProducedFrames) << "after the producer ended";
    }
    ASSERT_TRUE(placeholderBack) << "no placeholder within " << kMaxRequests << " requests";
    ASSERT_TRUE(SelectFormat(camera.handler.Get(), MFVideoFormat_RGB32));
    ASSERT_TRUE(RequestOneSample(stream, camera.lastSampleTime, camera.bytes));
    ASSERT_TRUE(expected.Identify(SampleFormat::Rgb32, camera.bytes, frame));
    EXPECT_EQ(frame, 0u);

    EXPECT_HR(source->Stop(), S_OK);
    EXPECT_TRUE(TakeEvent(source, MESourceStopped));
    EXPECT_TRUE(TakeEvent(stream, MEStreamStopped));
    EXPECT_HR(stream->RequestSample(nullptr), MF_E_MEDIA_SOURCE_WRONGSTATE);
    EXPECT_HR(source->Shutdown(), S_OK);
    EXPECT_HR(stream->RequestSample(nullptr), MF_E_SHUTDOWN);

    camera.stream = nullptr;
    camera.handler = nullptr;
    camera.presentation = nullptr;
    EXPECT_TRUE(camera.activated.Close());
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
    EXPECT_TRUE(library_.Unload());
}

// The holder shuts the source down itself, not through the activator, and asks the same
// activator again: a different source that starts and delivers, and the dead one released.
TEST_F(BlackBoxClientTest, AskingAgainAfterTheHolderShutTheSourceDownGivesAWorkingSource) {
    ActivatedCamera camera;
    ASSERT_TRUE(Activate(library_, camera));
    // Moving the pointer out empties camera.source for the second activation and keeps the old
    // source alive. While it lives, its address cannot be reused, so the comparison of the two
    // pointers below is meaningful.
    ComPtr<IMFMediaSource> dead = std::move(camera.source);
    EXPECT_HR(dead->Shutdown(), S_OK);

    ASSERT_HR(camera.activator->ActivateObject(IID_IMFMediaSource, camera.source.PutVoid()), S_OK);
    IMFMediaSource* source = camera.source.Get();
    EXPECT_NE(source, dead.Get());
    // The activator keeps the source it made, so a count of one shows that it let go of the dead
    // one when it made the replacement.
    EXPECT_REF(dead.Get(), 1) << "only this test still holds the dead source";
    dead = nullptr;

    ComPtr<IMFPresentationDescriptor> presentation;
    ASSERT_HR(source->CreatePresentationDescriptor(presentation.Put()), S_OK);
    ComPtr<IMFMediaTypeHandler> handler;
    {
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> descriptor;
        ASSERT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.Put()), S_OK);
        ASSERT_HR(descriptor->GetMediaTypeHandler(handler.Put()), S_OK);
    }
    // From here the replacement is put through the whole path of a normal client, since a new
    // pointer alone would not show that it can still start and deliver.
    ASSERT_TRUE(SelectFormat(handler.Get(), MFVideoFormat_RGB32));
    ComPtr<IMFMediaStream> stream;
    ASSERT_TRUE(StartStream(source, presentation.Get(), &stream));
    LONGLONG lastSampleTime = 0;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(RequestOneSample(stream.Get(), lastSampleTime, bytes));
    ExpectedPictures expected;
    // No producer runs in this test, so the picture has to be the placeholder.
    EXPECT_TRUE(expected.NotePlaceholder(SampleFormat::Rgb32, bytes));

    EXPECT_HR(source->Stop(), S_OK);
    stream = nullptr;
    handler = nullptr;
    presentation = nullptr;
    EXPECT_TRUE(camera.Close());
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
    EXPECT_TRUE(library_.Unload());
}

// A client may keep samples after it has let the camera go, more of them than a pool holds:
// they are the platform's own objects, holding nothing of the library's, so the library may
// go while they are held, and each stays readable byte for byte after it has.
TEST_F(BlackBoxClientTest, SamplesHeldPastTheCameraAreThePlatformsAndOutliveTheLibrary) {
    RunningCamera camera;
    ASSERT_TRUE(Activate(library_, camera.activated));
    IMFMediaSource* source = camera.activated.source.Get();
    ASSERT_HR(source->CreatePresentationDescriptor(camera.presentation.Put()), S_OK);
    {
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> descriptor;
        ASSERT_HR(camera.presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.Put()),
                  S_OK);
        ASSERT_HR(descriptor->GetMediaTypeHandler(camera.handler.Put()), S_OK);
    }
    PROPVARIANT startPosition;
    PropVariantInit(&startPosition);
    ASSERT_HR(source->Start(camera.presentation.Get(), &GUID_NULL, &startPosition), S_OK);
    {
        ComPtr<IUnknown> announced;
        ASSERT_TRUE(TakeEvent(source, MENewStream, &announced));
        ASSERT_HR(announced->QueryInterface(IID_IMFMediaStream, camera.stream.PutVoid()), S_OK);
        ASSERT_TRUE(TakeEvent(source, MESourceStarted));
    }
    ASSERT_TRUE(TakeEvent(camera.stream.Get(), MEStreamStarted));

    struct Held {
        ComPtr<IMFSample> sample;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Held> held;
    ExpectedPictures expected;
    for (const FormatCase& format : kFormats) {
        ASSERT_TRUE(SelectFormat(camera.handler.Get(), *format.subtype));
        for (int i = 0; i < 6; ++i) {
            Held one;
            ASSERT_TRUE(RequestOneSample(camera.stream.Get(), camera.lastSampleTime, one.bytes,
                                         &one.sample));
            std::uint32_t frame = 99;
            if (i == 0) {
                ASSERT_TRUE(expected.NotePlaceholder(format.format, one.bytes));
            } else {
                ASSERT_TRUE(expected.Identify(format.format, one.bytes, frame));
                EXPECT_EQ(frame, 0u);
            }
            held.push_back(std::move(one));
        }
    }
    EXPECT_HR(source->Shutdown(), S_OK);
    camera.stream = nullptr;
    camera.handler = nullptr;
    camera.presentation = nullptr;
    EXPECT_TRUE(camera.activated.Close());
    // The stream's own allocator goes on a thread of the platform's.
    EXPECT_TRUE(
        velmora::kest::testing::WaitUntil([&] { return library_.DllCanUnloadNow() == S_OK; }));
    EXPECT_TRUE(library_.Unload());

    std::vector<std::uint8_t> now;
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_HR(CopySampleBytes(held[i].sample.Get(), now), S_OK);
        EXPECT_TRUE(now == held[i].bytes) << "held sample " << i;
    }
    held.clear();
}

// A consumer that reads without pause, as a capture-to-file loop does, gets samples at the
// mode's rate at most: an upper bound, which a loaded machine cannot break.
TEST_F(BlackBoxClientTest, AReaderWithoutPauseGetsNoMoreThanTheModesRate) {
    struct Mode {
        DWORD index;
        int framesPerSecond;
    };
    // These are indices into the camera's list of media types, and the rates have to match the
    // entries of kOfferedModes at 0 and 3.
    for (const Mode mode : {Mode{0, 60}, Mode{3, 30}}) {
        SCOPED_TRACE(::testing::Message() << mode.framesPerSecond << " fps");
        // Everything below is made anew for each mode, so the second run does not inherit the pace
        // or the format of the first.
        ActivatedCamera activated;
        ASSERT_TRUE(Activate(library_, activated));
        IMFMediaSource* source = activated.source.Get();
        ComPtr<IMFPresentationDescriptor> presentation;
        ASSERT_HR(source->CreatePresentationDescriptor(presentation.Put()), S_OK);
        {
            BOOL selected = FALSE;
            ComPtr<IMFStreamDescriptor> descriptor;
            ASSERT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.Put()),
                      S_OK);
            ComPtr<IMFMediaTypeHandler> handler;
            ASSERT_HR(descriptor->GetMediaTypeHandler(handler.Put()), S_OK);
            ComPtr<IMFMediaType> type;
            // Chosen by index because both modes are NV12: their subtype is the same and could not
            // tell 60 fps from 30.
            ASSERT_HR(handler->GetMediaTypeByIndex(mode.index, type.Put()), S_OK);
            ASSERT_HR(handler->SetCurrentMediaType(type.Get()), S_OK);
        }
        ComPtr<IMFMediaStream> stream;
        ASSERT_TRUE(StartStream(source, presentation.Get(), &stream));

        using Clock = std::chrono::steady_clock;
        // The clock starts after the stream has started, so the time spent on activation does not
        // raise the number of samples allowed.
        const Clock::time_point begun = Clock::now();
        int samples = 0;
        while (Clock::now() - begun < std::chrono::milliseconds(700)) {
            ASSERT_HR(stream->RequestSample(nullptr), S_OK);
            // Each sample is taken before the next is requested, so requests do not pile up and
            // the count is of samples actually delivered.
            ASSERT_TRUE(TakeEvent(stream.Get(), MEMediaSample, nullptr, true));
            ++samples;
        }
        // Measured again after the loop, since the last sample may arrive later than the 700 ms
        // and its time has to count too.
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        // For 0.71 s at 60 fps the product 42.6 is cut to 42 and the limit is 44; at 30 fps it is
        // 21 + 2 = 23. The two extra samples cover the fraction cut off and the edges of the
        // interval. There is no lower limit, so a slow machine passes.
        EXPECT_LE(samples, static_cast<int>(mode.framesPerSecond * seconds) + 2)
            << "in " << seconds << " s";
        EXPECT_HR(source->Stop(), S_OK);
        EXPECT_TRUE(activated.Close());
    }
    // The unload check waits instead of asking once, because the buffers of released samples come
    // back on another thread.
    EXPECT_TRUE(
        velmora::kest::testing::WaitUntil([&] { return library_.DllCanUnloadNow() == S_OK; }));
}

}  // namespace
}  // namespace velmora::kest::camera::testing
