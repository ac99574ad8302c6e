// Wine's Media Session, the other way Windows apps consume a source: a topology from the
// activated camera source to a sample-grabber sink of the source's current type, run while a
// producer publishes numbered frames in each of the 1080p60 pair, and in a 30 fps and in
// YUY2 types, whose samples must reach the sink of that type.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/api.h"

#include <mfidl.h>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "tests/black_box/camera_activation.h"
#include "tests/black_box/camera_library.h"
#include "tests/black_box/expected_pictures.h"
#include "tests/black_box/numbered_frames.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {
namespace {

using velmora::kest::testing::HresultText;

// Used twice: as the producer's argument and as the highest frame number the callback accepts.
constexpr std::uint32_t kProducedFrames = 40;
// At 60 fps this is two seconds of samples, three times the number of produced frames.
constexpr int kMinimumSamples = 120;
// Bounds on polls, never a measured time: the session works on its own threads, and each
// poll sleeps a millisecond. Far above what a run needs on a loaded machine.
constexpr int kMaxPolls = 60000;

// The other types' runs only count samples of the right size and duration: the pictures
// themselves are the Source Reader test's to judge in every type.
constexpr int kMinimumTypeSamples = 20;

// One run of the session: the media type to pick from the source's offer, and what the samples
// that reach the sink must look like.
struct SessionCase {
    const char* name;
    const GUID* subtype;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t framesPerSecond;
    std::size_t sampleBytes;
    bool judgesPictures;  // the numbered frames, byte for byte, in `format`
    SampleFormat format;
};

// The sizes follow from the formats: NV12 takes 3/2 bytes per pixel, so 1280x720 is 1382400 bytes,
// and YUY2 takes 2, so 640x360 is 460800. Where pictures are not judged, `format` is not read, so
// the YUY2 rows can carry Nv12 there.
constexpr SessionCase kCases[] = {
    {"NV12 1920x1080@60", &MFVideoFormat_NV12, 1920, 1080, 60, kNv12Bytes, true,
     SampleFormat::Nv12},
    {"RGB32 1920x1080@60", &MFVideoFormat_RGB32, 1920, 1080, 60, kBgraBytes, true,
     SampleFormat::Rgb32},
    {"NV12 1280x720@30", &MFVideoFormat_NV12, 1280, 720, 30, 1280 * 720 * 3 / 2, false,
     SampleFormat::Nv12},
    {"YUY2 1920x1080@60", &MFVideoFormat_YUY2, 1920, 1080, 60, 1920 * 1080 * 2, false,
     SampleFormat::Nv12},
    {"YUY2 640x360@30", &MFVideoFormat_YUY2, 640, 360, 30, 640 * 360 * 2, false,
     SampleFormat::Nv12},
};

// The sink's callback: judges every sample as it arrives, on the session's thread, and
// keeps the tally and the first fault for the test's thread.
class GrabberCallback final
    : public ComObject<GrabberCallback,
                       Implements<IMFSampleGrabberSinkCallback, IID_IUnknown, IID_IMFClockStateSink,
                                  IID_IMFSampleGrabberSinkCallback>> {
  public:
    // Keeps a reference, not a copy. The entries of kCases have static lifetime, so the session's
    // threads can read the case for as long as they hold the callback.
    explicit GrabberCallback(const SessionCase& c) : case_(c) {}

    // The clock notifications need no action, as samples are judged on arrival; S_OK lets the
    // session carry on.
    HRESULT STDMETHODCALLTYPE OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockStop(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockPause(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockRestart(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockSetRate(MFTIME, float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSetPresentationClock(IMFPresentationClock*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnShutdown() override { return S_OK; }

    // Returns S_OK even for a bad sample, so that the session keeps running and can be stopped in
    // order. The finding travels through fault_ instead, which the test's thread picks up with
    // Read.
    HRESULT STDMETHODCALLTYPE OnProcessSample(REFGUID majorType, DWORD, LONGLONG, LONGLONG duration,
                                              const BYTE* buffer, DWORD size) override {
        std::lock_guard lock(mutex_);
        // The first fault is the one that explains the run. Later samples are neither judged nor
        // counted, so they cannot overwrite it.
        if (!fault_.empty())
            return S_OK;
        if (!IsEqualGUID(majorType, MFMediaType_Video)) {
            fault_ = "a sample of another major type";
            return S_OK;
        }
        if (size != case_.sampleBytes) {
            fault_ = "a sample of " + std::to_string(size) + " bytes, expected " +
                     std::to_string(case_.sampleBytes);
            return S_OK;
        }
        // 10^7 / fps, rounded either way.
        const LONGLONG period = 10'000'000 / case_.framesPerSecond;
        // At 60 fps the period is 166666 and 166667 passes too; at 30 fps it is 333333 or 333334.
        if (duration < period || duration > period + 1) {
            fault_ = "a sample lasting " + std::to_string(duration) + ", expected " +
                     std::to_string(period);
            return S_OK;
        }
        if (!case_.judgesPictures) {
            ++samples_;
            return S_OK;
        }
        // The span borrows the sink's buffer for the length of this call; what ExpectedPictures
        // keeps of it, it copies. The test starts the producer after the first sample has been
        // counted, which is why sample 0 has to be the placeholder.
        const std::span<const std::uint8_t> bytes(buffer, size);
        std::uint32_t frame = 0;
        ::testing::AssertionResult judged = samples_ == 0
                                                ? expected_.NotePlaceholder(case_.format, bytes)
                                                : expected_.Identify(case_.format, bytes, frame);
        if (!judged) {
            fault_ = "sample " + std::to_string(samples_) + ": " + judged.message();
            return S_OK;
        }
        // Repeats and gaps are both fine, since the sink may see a frame several times or miss it.
        // Frame 7 after 7 passes, 9 after 7 passes, and 6 after 7 is a fault.
        if (frame != 0) {
            if (frame < newest_)
                fault_ =
                    "frame " + std::to_string(frame) + " after frame " + std::to_string(newest_);
            else if (frame > kProducedFrames)
                fault_ = "frame " + std::to_string(frame) + " was never published";
            else if (placeholderAfterFrames_)
                fault_ = "frame " + std::to_string(frame) + " after the placeholder came back";
            // Counts changes of number: 7, 7, 9 adds two, not three.
            distinctFrames_ += frame != newest_;
            newest_ = frame;
        } else if (newest_ == kProducedFrames) {
            // A placeholder counts as having come back once the last produced frame has been seen.
            // One that shows up earlier is let through without being recorded.
            placeholderAfterFrames_ = true;
        }
        ++samples_;
        return S_OK;
    }

    // A copy of the counters made under one lock, so its values belong together while samples keep
    // arriving.
    struct Tally {
        int samples = 0;
        int distinctFrames = 0;
        bool placeholderAfterFrames = false;
        std::string fault;
    };
    Tally Read() {
        std::lock_guard lock(mutex_);
        return {samples_, distinctFrames_, placeholderAfterFrames_, fault_};
    }

  private:
    // The private destructor keeps the object off the stack and out of reach of a stray delete;
    // the befriended base may still destroy it.
    friend ComObject;
    ~GrabberCallback() = default;

    const SessionCase& case_;
    std::mutex mutex_;
    // Each callback has its own, so every run learns its placeholder afresh from its first sample.
    ExpectedPictures expected_;
    int samples_ = 0;
    std::uint32_t newest_ = 0;
    int distinctFrames_ = 0;
    bool placeholderAfterFrames_ = false;
    std::string fault_;
};

::testing::AssertionResult Failed(const char* call, HRESULT hr) {
    return ::testing::AssertionFailure()
           << call << " -> " << HresultText(hr) << ", expected " << HresultText(S_OK);
}

// Reads the session's events until one of type `wanted`; any event with a failed status,
// or MEError, ends the wait with that event's type and status.
::testing::AssertionResult AwaitEvent(IMFMediaSession* session, MediaEventType wanted) {
    // A poll that reads an event does not sleep, but still uses up one of the kMaxPolls. Events of
    // other types are taken off the queue and dropped, so callers must wait for events in the
    // order in which the session sends them.
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        ComPtr<IMFMediaEvent> event;
        const HRESULT hr = session->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) {
            Sleep(1);
            continue;
        }
        if (FAILED(hr))
            return Failed("IMFMediaSession::GetEvent", hr);
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        event->GetType(&type);
        event->GetStatus(&status);
        // Checked before the wanted type, so a wanted event that carries a failed status is a
        // failure as well.
        if (FAILED(status) || type == MEError)
            return ::testing::AssertionFailure()
                   << "session event " << type << " with status " << HresultText(status)
                   << " while waiting for event " << wanted;
        if (type == wanted)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "no session event " << wanted << " within " << kMaxPolls << " polls";
}

// One source stream to one sample-grabber sink of `type`.
::testing::AssertionResult BuildTopology(IMFMediaSource* source,
                                         IMFPresentationDescriptor* presentation, IMFActivate* sink,
                                         ComPtr<IMFTopology>& topology) {
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    // Stream 0 is the one that runs, the same stream whose current type the test sets on this
    // presentation descriptor.
    HRESULT hr = presentation->GetStreamDescriptorByIndex(0, &selected, stream.Put());
    if (FAILED(hr))
        return Failed("GetStreamDescriptorByIndex(0)", hr);
    if (FAILED(hr = MFCreateTopology(topology.Put())))
        return Failed("MFCreateTopology", hr);
    ComPtr<IMFTopologyNode> sourceNode;
    if (FAILED(hr = MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, sourceNode.Put())))
        return Failed("MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE)", hr);
    // A source node has to name three things: the source, its presentation descriptor and the
    // stream descriptor within it. The stream descriptor brings along the type that was made
    // current.
    if (FAILED(hr = sourceNode->SetUnknown(MF_TOPONODE_SOURCE, source)))
        return Failed("SetUnknown(MF_TOPONODE_SOURCE)", hr);
    if (FAILED(hr = sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation)))
        return Failed("SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR)", hr);
    if (FAILED(hr = sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream.Get())))
        return Failed("SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR)", hr);
    if (FAILED(hr = topology->AddNode(sourceNode.Get())))
        return Failed("AddNode(source)", hr);
    ComPtr<IMFTopologyNode> sinkNode;
    if (FAILED(hr = MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, sinkNode.Put())))
        return Failed("MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE)", hr);
    // The node is given the activation object, not a finished sink; the session creates the sink
    // from it when it resolves the topology.
    if (FAILED(hr = sinkNode->SetObject(sink)))
        return Failed("SetObject(sample grabber)", hr);
    if (FAILED(hr = topology->AddNode(sinkNode.Get())))
        return Failed("AddNode(sink)", hr);
    if (FAILED(hr = sourceNode->ConnectOutput(0, sinkNode.Get(), 0)))
        return Failed("ConnectOutput", hr);
    return ::testing::AssertionSuccess();
}

// The resolved topology: source straight to sink, no converter between them, and the type
// the sink was given by its stream's current type.
::testing::AssertionResult SinkTypeOfFullTopology(IMFMediaSession* session,
                                                  ComPtr<IMFMediaType>& type) {
    ComPtr<IMFTopology> full;
    // With the CURRENT flag the topology id is ignored. A topology must already be current, so the
    // test calls this after MESessionStarted.
    HRESULT hr = session->GetFullTopology(MFSESSION_GETFULLTOPOLOGY_CURRENT, 0, full.Put());
    if (FAILED(hr))
        return Failed("IMFMediaSession::GetFullTopology", hr);
    WORD count = 0;
    if (FAILED(hr = full->GetNodeCount(&count)))
        return Failed("IMFTopology::GetNodeCount", hr);
    // The two nodes are the source and the sink. A decoder or colour converter would appear as a
    // third, and the sink's samples would no longer be the source's own bytes.
    if (count != 2)
        return ::testing::AssertionFailure() << "the resolved topology has " << count
                                             << " nodes: something was put between source and sink";
    for (WORD index = 0; index < count; ++index) {
        ComPtr<IMFTopologyNode> node;
        MF_TOPOLOGY_TYPE kind = MF_TOPOLOGY_MAX;
        if (FAILED(hr = full->GetNode(index, node.Put())) || FAILED(hr = node->GetNodeType(&kind)))
            return Failed("IMFTopology::GetNode", hr);
        if (kind != MF_TOPOLOGY_OUTPUT_NODE)
            continue;
        ComPtr<IUnknown> object;
        ComPtr<IMFStreamSink> stream;
        ComPtr<IMFMediaTypeHandler> handler;
        if (FAILED(hr = node->GetObject(object.Put())))
            return Failed("IMFTopologyNode::GetObject", hr);
        // In the resolved topology the output node holds the stream sink itself, no longer the
        // activation object that BuildTopology put there.
        if (FAILED(hr = object->QueryInterface(IID_IMFStreamSink, stream.PutVoid())))
            return Failed("QueryInterface(IMFStreamSink) of the output node", hr);
        if (FAILED(hr = stream->GetMediaTypeHandler(handler.Put())))
            return Failed("IMFStreamSink::GetMediaTypeHandler", hr);
        if (FAILED(hr = handler->GetCurrentMediaType(type.Put())))
            return Failed("IMFMediaTypeHandler::GetCurrentMediaType of the sink", hr);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the resolved topology has no output node";
}

::testing::AssertionResult IsOfCase(IMFMediaType* type, const SessionCase& c) {
    GUID subtype = GUID_NULL;
    UINT64 size = 0, rate = 0;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) ||
        FAILED(type->GetUINT64(MF_MT_FRAME_RATE, &rate)))
        return ::testing::AssertionFailure() << "a type without subtype, size or rate";
    // Both attributes pack two 32-bit halves, the first one high. 1920x1080 is 0x0000078000000438,
    // and 60 fps is 60 over 1, so a rate written as 60000/1000 would not match.
    if (!IsEqualGUID(subtype, *c.subtype) || size != ((UINT64{c.width} << 32) | c.height) ||
        rate != ((UINT64{c.framesPerSecond} << 32) | 1))
        return ::testing::AssertionFailure()
               << "a type of subtype " << std::hex << subtype.Data1 << std::dec << ", "
               << (size >> 32) << "x" << (size & 0xFFFFFFFF) << " at " << (rate >> 32) << "/"
               << (rate & 0xFFFFFFFF);
    return ::testing::AssertionSuccess();
}

// Wine's session lets go of the source, the sink and the topology on its own work-queue
// threads after Shutdown; only then may the library unload.
HRESULT CanUnloadOnceSessionHasLetGo(const CameraLibrary& library) {
    HRESULT hr = library.DllCanUnloadNow();
    // Asks once before sleeping, then about once a millisecond. The last answer is returned, so a
    // library that stays in use shows its own HRESULT in the failure.
    for (int poll = 0; hr != S_OK && poll < kMaxPolls; ++poll) {
        Sleep(1);
        hr = library.DllCanUnloadNow();
    }
    return hr;
}

// Loads the library and activates camera 1 for each test. A failed ASSERT in SetUp skips the test
// body, while TearDown still runs.
class MediaSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Done on both sides of the test, so that one test's channel does not carry over into the
        // next.
        RemoveRealChannel();
        ASSERT_TRUE(library_.Load()) << "cannot load " << KEST_CAMERA_LIBRARY;
        ASSERT_TRUE(Activate(library_, camera_));
    }
    void TearDown() override { RemoveRealChannel(); }

    // The order matters: members are destroyed in reverse, so the camera's COM references are
    // released before the library holding their code is unloaded, even when an ASSERT leaves the
    // test early.
    CameraLibrary library_;
    ActivatedCamera camera_;
};

// Runs the whole life of a session once per case on the same activator: get a source, pick the
// type, build the topology, start, watch the samples, stop, shut down and release. An ASSERT ends
// the test at once, while an EXPECT is used where the remaining steps still make sense. The
// library is unloaded once, after the last case.
TEST_F(MediaSessionTest, MediaSessionRunsTheSourceIntoASampleGrabberInItsCurrentType) {
    for (const SessionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each run asks the activator again, as a new app would; after the previous run's
        // source was shut down by its holder, that is a new source.
        ComPtr<IMFMediaSource> previous = std::move(camera_.source);
        ASSERT_HR(camera_.activator->ActivateObject(IID_IMFMediaSource, camera_.source.PutVoid()),
                  S_OK);
        // In the first case `previous` is the source from SetUp, which nobody has shut down, so
        // there is nothing to compare. In later cases `previous` still holds a reference, so the
        // old address cannot be reused by the new source and make the two look equal.
        if (&c != &kCases[0]) {
            EXPECT_NE(camera_.source.Get(), previous.Get()) << "the dead source was handed out";
        }
        previous = nullptr;

        ComPtr<IMFPresentationDescriptor> presentation;
        ASSERT_HR(camera_.source->CreatePresentationDescriptor(presentation.Put()), S_OK);
        ComPtr<IMFMediaType> type;
        {
            BOOL selected = FALSE;
            ComPtr<IMFStreamDescriptor> stream;
            ASSERT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, stream.Put()), S_OK);
            ComPtr<IMFMediaTypeHandler> handler;
            ASSERT_HR(stream->GetMediaTypeHandler(handler.Put()), S_OK);
            DWORD count = 0;
            ASSERT_HR(handler->GetMediaTypeCount(&count), S_OK);
            // Stops at the first offered type that matches the case in subtype, size and rate.
            for (DWORD index = 0; index < count && !type; ++index) {
                ComPtr<IMFMediaType> offered;
                ASSERT_HR(handler->GetMediaTypeByIndex(index, offered.Put()), S_OK);
                if (IsOfCase(offered.Get(), c))
                    type = offered;
            }
            ASSERT_TRUE(type) << "the source does not offer the type";
            // Set on the stream descriptor of the same `presentation` that goes into the topology;
            // that is how the choice reaches the session.
            ASSERT_HR(handler->SetCurrentMediaType(type.Get()), S_OK);
        }

        GrabberCallback* callback = new GrabberCallback(c);
        // Holds the callback for the whole run, so the raw pointer, needed for Read, stays usable
        // until this reference is dropped at the end.
        ComPtr<IMFSampleGrabberSinkCallback> callbackRef =
            ComPtr<IMFSampleGrabberSinkCallback>::Adopt(callback);
        ComPtr<IMFActivate> sink;
        ASSERT_HR(MFCreateSampleGrabberSinkActivate(type.Get(), callback, sink.Put()), S_OK);
        // A live source stamps samples with the system time: the sink passes them on as
        // they come instead of holding them for the presentation clock.
        ASSERT_HR(sink->SetUINT32(MF_SAMPLEGRABBERSINK_IGNORE_CLOCK, TRUE), S_OK);
        ComPtr<IMFTopology> topology;
        ASSERT_TRUE(BuildTopology(camera_.source.Get(), presentation.Get(), sink.Get(), topology));

        ComPtr<IMFMediaSession> session;
        ASSERT_HR(MFCreateMediaSession(nullptr, session.Put()), S_OK);
        ASSERT_HR(session->SetTopology(0, topology.Get()), S_OK);
        // SetTopology returns before the topology is resolved. This event reports the outcome, so
        // a failure to connect source and sink shows here and not at Start.
        ASSERT_TRUE(AwaitEvent(session.Get(), MESessionTopologySet));
        PROPVARIANT start;
        PropVariantInit(&start);
        // GUID_NULL with an empty PROPVARIANT means the default time format and the current
        // position, so no seek is asked of the live source.
        ASSERT_HR(session->Start(&GUID_NULL, &start), S_OK);
        ASSERT_TRUE(AwaitEvent(session.Get(), MESessionStarted));
        {
            ComPtr<IMFMediaType> sinkType;
            ASSERT_TRUE(SinkTypeOfFullTopology(session.Get(), sinkType));
            EXPECT_TRUE(IsOfCase(sinkType.Get(), c)) << "the sink's type";
        }

        // The placeholder first, then the producer's frames, then the placeholder again.
        int poll = 0;
        // The producer must not start before a sample has been counted, or the first sample could
        // be a numbered frame and fail as a placeholder.
        for (; poll < kMaxPolls && callback->Read().samples == 0; ++poll)
            Sleep(1);
        ASSERT_GT(callback->Read().samples, 0) << "no sample within " << kMaxPolls << " polls";
        if (c.judgesPictures) {
            // With a single argument the producer publishes to camera 1 and numbers its frames
            // from 1, which matches the range the callback accepts.
            ChildProcess producer;
            ASSERT_TRUE(producer.Start(ProgramBesideThisOne("black_box_producer"),
                                       {std::to_string(kProducedFrames)}));
            for (poll = 0; poll < kMaxPolls && !producer.HasExited(); ++poll)
                Sleep(1);
            // The producer moves on when the camera's heartbeat changes, so it depends on the
            // session still asking for samples. Its exit code tells a missing heartbeat (3) from a
            // failed publish (4).
            ASSERT_TRUE(producer.HasExited()) << "the producer still runs";
            EXPECT_EQ(producer.Wait(), 0) << "the producer failed";
        }
        // A judged run needs both the count and the returned placeholder. The count alone could be
        // reached while the producer's frames are still showing.
        const auto enough = [&c](const GrabberCallback::Tally& tally) {
            return c.judgesPictures
                       ? tally.placeholderAfterFrames && tally.samples >= kMinimumSamples
                       : tally.samples >= kMinimumTypeSamples;
        };
        GrabberCallback::Tally tally = callback->Read();
        // A fault ends the wait early, as no more samples are counted after it. It is not asserted
        // here, so the session is still stopped and shut down in order before the fault is
        // reported.
        for (poll = 0; poll < kMaxPolls && tally.fault.empty() && !enough(tally); ++poll) {
            Sleep(1);
            tally = callback->Read();
        }

        // Stop and Close finish on the session's own threads, so each is followed by its event
        // before the next step is taken. Shutdown comes last, since no events can be read after
        // it.
        ASSERT_HR(session->Stop(), S_OK);
        EXPECT_TRUE(AwaitEvent(session.Get(), MESessionStopped));
        ASSERT_HR(session->Close(), S_OK);
        EXPECT_TRUE(AwaitEvent(session.Get(), MESessionClosed));
        EXPECT_HR(session->Shutdown(), S_OK);
        // The session leaves the source to its owner, as Media Foundation's players expect:
        // they shut it down themselves.
        EXPECT_HR(camera_.source->Shutdown(), S_OK);

        // Read again, because samples may have arrived between the last poll and the stop, and one
        // of them may have been at fault.
        tally = callback->Read();
        EXPECT_EQ(tally.fault, "");
        if (c.judgesPictures) {
            EXPECT_GE(tally.samples, kMinimumSamples);
            // Far fewer than the 40 produced, because the sink need not see each frame; it is
            // enough to show that the picture kept changing.
            EXPECT_GE(tally.distinctFrames, 5) << "distinct producer frames received";
            EXPECT_TRUE(tally.placeholderAfterFrames) << "the placeholder never came back";
        } else {
            EXPECT_GE(tally.samples, kMinimumTypeSamples);
        }
        std::printf("[ session  ] %s: %d samples, %d distinct producer frames\n", c.name,
                    tally.samples, tally.distinctFrames);

        // Shuts down the sink made from this activation object, then drops the run's references.
        // Whatever stays referenced here would keep the library from reporting that it can unload.
        sink->ShutdownObject();
        session = nullptr;
        topology = nullptr;
        sink = nullptr;
        callbackRef = nullptr;
        type = nullptr;
        presentation = nullptr;
    }

    // The last run has already shut its source down, so this also checks that ShutdownObject
    // succeeds on a source that is no longer alive.
    EXPECT_TRUE(camera_.Close());
    // Must come before Unload: a work-queue thread still releasing the source would otherwise
    // return into code that is no longer mapped.
    EXPECT_HR(CanUnloadOnceSessionHasLetGo(library_), S_OK);
    EXPECT_TRUE(library_.Unload());
}

}  // namespace
}  // namespace velmora::kest::camera::testing
