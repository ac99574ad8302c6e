// The stream's interfaces, states and events, and its locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::LetAFrameTimePass;
using testing::MakeStream;
using testing::NextEvent;
using testing::ShutDownAsTheSourceDoes;
using testing::StreamParts;
using velmora::kest::testing::ReaderWaits;

// Tests a KestCameraStream on its own, made without a source. MakeStream fills parts_ with the
// stream and its descriptor; the tests then change state through SetStreamState and read the
// resulting events from the stream's queue. Shutdown is normally the source's doing, so
// ShutDownAsTheSourceDoes takes that role where a test needs it. The threaded tests block or poll
// in GetEvent while other calls run, and finish by checking that the stream is still consistent
// and, in the last one, that no reference was left behind.
constexpr HRESULT kSetNotFound = static_cast<HRESULT>(0x80070492);

// A fresh stream begins stopped, with an empty event queue and parts_.stream as its only
// reference.
class MediaStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        ASSERT_HR(MakeStream(&parts_), S_OK);
    }
    void TearDown() override { testing::RemoveSection(kFrameChannelName); }
    // Lends the pointer without adding a reference, so that reference checks see only what the
    // test itself holds. It is null once parts_.stream has been cleared.
    KestCameraStream* Stream() const { return parts_.stream.Get(); }
    MF_STREAM_STATE State() const {
        // -1 is no valid state, so a call that wrote nothing can't look like a real answer. Since
        // the call is expected to succeed, this helper is no use after a shutdown.
        MF_STREAM_STATE state = static_cast<MF_STREAM_STATE>(-1);
        EXPECT_HR(Stream()->GetStreamState(&state), S_OK);
        return state;
    }
    StreamParts parts_;
};

TEST_F(MediaStreamTest, AnswersForItsInterfacesOnly) {
    // The stream has several COM bases, so the cast names the one that leads to IUnknown.
    IUnknown* unknown = static_cast<IMFMediaStream2*>(Stream());
    CHECK_INTERFACE(unknown, IID_IUnknown, true);
    CHECK_INTERFACE(unknown, IID_IMFMediaEventGenerator, true);
    CHECK_INTERFACE(unknown, IID_IMFMediaStream, true);
    CHECK_INTERFACE(unknown, IID_IMFMediaStream2, true);
    CHECK_INTERFACE(unknown, IID_IKsControl, true);
    CHECK_INTERFACE(unknown, IID_IMFAttributes, true);
    CHECK_INTERFACE(unknown, IID_IMFMediaSource, false);
    CHECK_INTERFACE(unknown, IID_IMFMediaSourceEx, false);
    CHECK_INTERFACE(unknown, IID_IMFGetService, false);
    CHECK_INTERFACE(unknown, IID_IMFActivate, false);
    EXPECT_HR(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Each successful query above must have been balanced by a release, leaving the fixture's
    // reference alone.
    EXPECT_REF(unknown, 1);
}

// COM identity requires one IUnknown address per object, whichever interface it was asked through.
TEST_F(MediaStreamTest, PrimaryInterfacesShareOnePointerAndOneCount) {
    IUnknown* primary = static_cast<IMFMediaStream2*>(Stream());
    ComPtr<IMFMediaStream> stream;
    ComPtr<IMFMediaEventGenerator> generator;
    ComPtr<IUnknown> unknown;
    ASSERT_HR(primary->QueryInterface(IID_IMFMediaStream, stream.PutVoid()), S_OK);
    ASSERT_HR(primary->QueryInterface(IID_IMFMediaEventGenerator, generator.PutVoid()), S_OK);
    ASSERT_HR(primary->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    // Compared as void pointers, so that the raw addresses count and no conversion between base
    // classes can adjust them.
    EXPECT_EQ(static_cast<void*>(stream.Get()), static_cast<void*>(unknown.Get()));
    EXPECT_EQ(static_cast<void*>(generator.Get()), static_cast<void*>(unknown.Get()));
    // The fixture's reference plus stream, generator and unknown make 4.
    EXPECT_REF(primary, 4);

    ComPtr<IKsControl> ks;
    ASSERT_HR(primary->QueryInterface(IID_IKsControl, ks.PutVoid()), S_OK);
    // IKsControl is a separate base, yet its reference lands on the same count, which goes from 4
    // to 5.
    EXPECT_REF(primary, 5);
    ComPtr<IUnknown> back;
    // A query through the secondary interface must lead back to the primary address and not to one
    // of its own.
    ASSERT_HR(ks->QueryInterface(IID_IMFMediaStream2, back.PutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(back.Get()), static_cast<void*>(unknown.Get()));
}

TEST_F(MediaStreamTest, AttributesAreTheStreamsOwn) {
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(Stream()->QueryInterface(IID_IMFAttributes, attributes.PutVoid()), S_OK);
    GUID category{};
    EXPECT_HR(attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category), S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PINNAME_VIDEO_CAPTURE));
    UINT32 count = 0;
    EXPECT_HR(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4u);
    // The attribute interface counts on the stream: 1 from the fixture and 1 from attributes.
    // Holding only the attributes therefore keeps the whole stream alive.
    EXPECT_REF(static_cast<IMFMediaStream2*>(Stream()), 2);
    attributes = nullptr;
    EXPECT_REF(static_cast<IMFMediaStream2*>(Stream()), 1);
}

// Runs one stream through a table of requests, each row beginning in the state the row before
// left. Both the queued events and the state read back are compared.
TEST_F(MediaStreamTest, StateTransitionsAndTheirEvents) {
    struct Step {
        // Kept as an int so that the table can hold 3 and -1, which name no state.
        int request;  // a MF_STREAM_STATE value, or an invalid one
        HRESULT result;
        std::vector<MediaEventType> events;
        MF_STREAM_STATE after;
    };
    // Stopping a stopped stream queues MEStreamStopped again, while starting a running one queues
    // nothing. PAUSED acts as a stop: from RUNNING it succeeds, queues MEStreamStopped and reads
    // back as STOPPED, and a second PAUSED does the same. The invalid 3 and -1 are refused, once
    // while running and once while stopped, and leave state and queue alone.
    const Step steps[] = {
        {MF_STREAM_STATE_STOPPED, S_OK, {MEStreamStopped}, MF_STREAM_STATE_STOPPED},
        {MF_STREAM_STATE_RUNNING, S_OK, {MEStreamStarted}, MF_STREAM_STATE_RUNNING},
        {MF_STREAM_STATE_RUNNING, S_OK, {}, MF_STREAM_STATE_RUNNING},
        {3, MF_E_INVALID_STATE_TRANSITION, {}, MF_STREAM_STATE_RUNNING},
        {MF_STREAM_STATE_PAUSED, S_OK, {MEStreamStopped}, MF_STREAM_STATE_STOPPED},
        {MF_STREAM_STATE_PAUSED, S_OK, {MEStreamStopped}, MF_STREAM_STATE_STOPPED},
        {-1, MF_E_INVALID_STATE_TRANSITION, {}, MF_STREAM_STATE_STOPPED},
        {MF_STREAM_STATE_RUNNING, S_OK, {MEStreamStarted}, MF_STREAM_STATE_RUNNING},
        {MF_STREAM_STATE_STOPPED, S_OK, {MEStreamStopped}, MF_STREAM_STATE_STOPPED},
    };
    EXPECT_EQ(State(), MF_STREAM_STATE_STOPPED);
    int index = 0;
    for (const Step& step : steps) {
        // Several rows repeat the same request, so the trace gives the row index too.
        SCOPED_TRACE(::testing::Message() << "step " << index++ << ", state " << step.request);
        EXPECT_HR(Stream()->SetStreamState(static_cast<MF_STREAM_STATE>(step.request)),
                  step.result);
        EXPECT_EQ(DrainEventTypes(Stream()), step.events);
        EXPECT_EQ(State(), step.after);
    }
}

TEST_F(MediaStreamTest, StartedEventCarriesNoValue) {
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    ComPtr<IMFMediaEvent> event = NextEvent(Stream());
    ASSERT_TRUE(event);
    // Starts as a failure, so that the S_OK must have come from the event.
    HRESULT status = E_FAIL;
    EXPECT_HR(event->GetStatus(&status), S_OK);
    EXPECT_HR(status, S_OK);
    GUID extended{};
    EXPECT_HR(event->GetExtendedType(&extended), S_OK);
    EXPECT_TRUE(IsEqualGUID(extended, GUID_NULL));
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_HR(event->GetValue(&value), S_OK);
    // The source's MESourceStarted carries a time, but the stream's event stays empty.
    EXPECT_EQ(value.vt, VT_EMPTY);
    PropVariantClear(&value);
}

// Each argument differs from the value its result variable starts with, so one that was dropped or
// replaced on the way shows up.
TEST_F(MediaStreamTest, QueueEventForwardsAllFourArguments) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = 77;
    const GUID extended = MF_MT_SUBTYPE;
    // E_ABORT is the status stored in the event and not the outcome of queueing it, which is S_OK.
    ASSERT_HR(Stream()->QueueEvent(MEError, extended, E_ABORT, &value), S_OK);
    ComPtr<IMFMediaEvent> event = NextEvent(Stream());
    ASSERT_TRUE(event);
    MediaEventType type = MEUnknown;
    HRESULT status = S_OK;
    GUID readExtended{};
    PROPVARIANT readValue;
    PropVariantInit(&readValue);
    EXPECT_HR(event->GetType(&type), S_OK);
    EXPECT_HR(event->GetStatus(&status), S_OK);
    EXPECT_HR(event->GetExtendedType(&readExtended), S_OK);
    EXPECT_HR(event->GetValue(&readValue), S_OK);
    EXPECT_EQ(type, static_cast<MediaEventType>(MEError));
    EXPECT_HR(status, E_ABORT);
    EXPECT_TRUE(IsEqualGUID(readExtended, extended));
    EXPECT_EQ(readValue.vt, VT_UI4);
    EXPECT_EQ(readValue.ulVal, 77u);
    PropVariantClear(&readValue);
}

TEST_F(MediaStreamTest, DescriptorAndSource) {
    ComPtr<IMFStreamDescriptor> descriptor;
    EXPECT_HR(Stream()->GetStreamDescriptor(descriptor.Put()), S_OK);
    // The stream hands out the very descriptor it was made with, so changes to that object are
    // shared.
    EXPECT_EQ(descriptor.Get(), parts_.descriptor.Get());
    EXPECT_HR(Stream()->GetStreamDescriptor(nullptr), E_POINTER);
    // This stream was made without a source.
    IMFMediaSource* source = reinterpret_cast<IMFMediaSource*>(0x1);
    EXPECT_HR(Stream()->GetMediaSource(&source), MF_E_SHUTDOWN);
    // E_POINTER although the source is missing too: the out pointer is checked before the source
    // is looked up.
    EXPECT_HR(Stream()->GetMediaSource(nullptr), E_POINTER);
    EXPECT_HR(Stream()->GetStreamState(nullptr), E_POINTER);
}

// All three calls give the same answer whatever the request, and they set the byte count to 0 if
// there is one.
TEST_F(MediaStreamTest, KernelStreamingRequestsFindNothing) {
    KSPROPERTY property{};
    BYTE data[16] = {};
    ULONG returned = 123;
    EXPECT_HR(Stream()->KsProperty(&property, sizeof property, data, sizeof data, &returned),
              kSetNotFound);
    EXPECT_EQ(returned, 0u);
    // The byte count is optional; a null pointer changes neither the result nor the flow.
    EXPECT_HR(Stream()->KsProperty(&property, sizeof property, data, sizeof data, nullptr),
              kSetNotFound);
    returned = 123;
    EXPECT_HR(Stream()->KsMethod(&property, sizeof property, data, sizeof data, &returned),
              kSetNotFound);
    EXPECT_EQ(returned, 0u);
    returned = 123;
    EXPECT_HR(Stream()->KsEvent(nullptr, 0, nullptr, 0, &returned), kSetNotFound);
    EXPECT_EQ(returned, 0u);
}

TEST_F(MediaStreamTest, AfterShutdownEveryMethodButIUnknownsRefuses) {
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    ShutDownAsTheSourceDoes(Stream());

    ComPtr<IMFMediaEvent> event;
    IMFMediaSource* source = nullptr;
    ComPtr<IMFStreamDescriptor> descriptor;
    MF_STREAM_STATE state{};
    EXPECT_HR(Stream()->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(Stream()->BeginGetEvent(nullptr, nullptr), MF_E_SHUTDOWN);
    EXPECT_HR(Stream()->EndGetEvent(nullptr, event.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(Stream()->QueueEvent(MEError, GUID_NULL, S_OK, nullptr), MF_E_SHUTDOWN);
    EXPECT_HR(Stream()->GetMediaSource(&source), MF_E_SHUTDOWN);
    EXPECT_HR(Stream()->GetStreamDescriptor(descriptor.Put()), MF_E_SHUTDOWN);
    EXPECT_HR(Stream()->GetStreamState(&state), MF_E_SHUTDOWN);
    for (int value : {0, 1, 2, 3}) {
        EXPECT_HR(Stream()->SetStreamState(static_cast<MF_STREAM_STATE>(value)), MF_E_SHUTDOWN)
            << "state " << value;
    }
    EXPECT_HR(Stream()->RequestSample(nullptr), MF_E_SHUTDOWN);

    // Null out arguments are still checked first.
    EXPECT_HR(Stream()->GetStreamState(nullptr), E_POINTER);
    EXPECT_HR(Stream()->GetMediaSource(nullptr), E_POINTER);
    EXPECT_HR(Stream()->GetStreamDescriptor(nullptr), E_POINTER);

    IUnknown* unknown = static_cast<IMFMediaStream2*>(Stream());
    CHECK_INTERFACE(unknown, IID_IMFMediaStream, true);
    EXPECT_REF(unknown, 1);
    ULONG returned = 9;
    EXPECT_HR(Stream()->KsProperty(nullptr, 0, nullptr, 0, &returned), MF_E_SHUTDOWN);
    UINT32 count = 0;
    EXPECT_HR(Stream()->GetCount(&count), MF_E_SHUTDOWN);
}

TEST_F(MediaStreamTest, RequestSampleNeedsARunningStream) {
    EXPECT_HR(Stream()->RequestSample(nullptr), MF_E_MEDIA_SOURCE_WRONGSTATE);
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
}

TEST_F(MediaStreamTest, ReleaseOfTheLastReferenceUncountsTheStream) {
    const int before = ModuleObjectCount.load();
    // The fixture held the only reference, so this destroys the stream. Stream() gives null from
    // here on.
    parts_.stream = nullptr;
    EXPECT_EQ(ModuleObjectCount.load(), before - 1);
}

// A reader waiting in GetEvent holds no lock that a sample request, a state change or a
// shutdown needs; the shutdown then wakes it.
TEST_F(MediaStreamTest, ABlockedReaderHoldsUpNothing) {
    std::atomic<bool> readerReturned{false};
    HRESULT readerResult = S_OK;
    // The checks before the join are EXPECT, because returning with the thread still joinable
    // would terminate the process.
    std::thread reader([&] {
        ComPtr<IMFMediaEvent> event;
        readerResult = Stream()->GetEvent(0, event.Put());
        readerReturned = true;
    });
    EXPECT_TRUE(ReaderWaits(Stream()));
    EXPECT_HR(Stream()->GetStreamDescriptor(nullptr), E_POINTER);
    MF_STREAM_STATE state{};
    EXPECT_HR(Stream()->GetStreamState(&state), S_OK);
    // Has to precede the join, as nothing else here queues an event or closes the queue for the
    // reader.
    ShutDownAsTheSourceDoes(Stream());
    reader.join();
    EXPECT_TRUE(readerReturned);
    EXPECT_HR(readerResult, MF_E_SHUTDOWN);
}

TEST_F(MediaStreamTest, ABlockedReaderIsWokenByTheNextEvent) {
    HRESULT readerResult = E_FAIL;
    MediaEventType readerType = MEUnknown;
    std::thread reader([&] {
        ComPtr<IMFMediaEvent> event;
        readerResult = Stream()->GetEvent(0, event.Put());
        if (event)
            event->GetType(&readerType);
    });
    // Waits until the reader is blocked, so the event has to wake it. Without this the reader
    // might come late and merely find the event already queued.
    EXPECT_TRUE(ReaderWaits(Stream()));
    EXPECT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    reader.join();
    // The reader wrote both results before it ended, so after the join they can be read without a
    // lock.
    EXPECT_HR(readerResult, S_OK);
    EXPECT_EQ(readerType, static_cast<MediaEventType>(MEStreamStarted));
}

TEST_F(MediaStreamTest, ConcurrentCallersKeepTheStreamConsistent) {
    constexpr int kRounds = 40;
    std::atomic<bool> done{false};
    // Polls without waiting, so that it keeps seeing done. A blocking GetEvent could sleep through
    // it and hang the join.
    std::thread reader([&] {
        while (!done) {
            ComPtr<IMFMediaEvent> event;
            Stream()->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        }
    });
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 3; ++worker) {
        // worker is captured by value, because the loop variable changes while the threads run.
        workers.emplace_back([&, worker] {
            for (int round = 0; round < kRounds; ++round) {
                // The offset staggers the workers: in round 0 they start, request a sample and
                // stop; in round 1 they request, stop and read the state. With 40 rounds and 4
                // cases each worker makes each call 10 times.
                switch ((round + worker) % 4) {
                    case 0:
                        Stream()->SetStreamState(MF_STREAM_STATE_RUNNING);
                        break;
                    case 1:
                        Stream()->RequestSample(nullptr);
                        break;
                    case 2:
                        Stream()->SetStreamState(MF_STREAM_STATE_STOPPED);
                        break;
                    default: {
                        MF_STREAM_STATE state{};
                        Stream()->GetStreamState(&state);
                        // PAUSED must never be seen, since only RUNNING and STOPPED are requested
                        // here. The stream isn't shut down in this test, so the read has a state
                        // to report.
                        EXPECT_TRUE(state == MF_STREAM_STATE_RUNNING ||
                                    state == MF_STREAM_STATE_STOPPED);
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    done = true;
    reader.join();
    // Which worker came last is unknown, so the stream is put into a known state before it is
    // checked.
    EXPECT_HR(Stream()->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
    EXPECT_EQ(State(), MF_STREAM_STATE_STOPPED);
    // A request kept waiting when a stop came leaves a work item that holds the stream until
    // it has run, within a frame time, and found itself stale.
    LetAFrameTimePass();
    LetAFrameTimePass();
    IMFMediaStream2* const stream = Stream();
    // The work item gives up its reference on another thread, so the count is polled until only
    // the fixture's reference is left.
    EXPECT_TRUE(
        kest::testing::WaitUntil([&] { return kest::testing::ReferenceCount(stream) == 1; }));
    EXPECT_REF(stream, 1);
}

}  // namespace
}  // namespace velmora::kest::camera
