#include "tests/fault_sweep/camera_run.h"

#include <cstdint>

#include "pipeline/sample_allocation.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "server/camera_source_clsid.h"
#include "server/library_exports.h"

namespace velmora::kest::camera::testing {
namespace {

// The default mode's frame time, 1/60 s, in nanoseconds.
constexpr std::uint64_t kFrameTimeNanoseconds = 16'666'700;

// The caller's token object: only its identity travels with the sample.
class Token final : public ComObject<Token, Implements<IUnknown, IID_IUnknown>> {};

// Keeps a reference to the caller's record, which has to outlive it.
class Recorder {
  public:
    explicit Recorder(RunRecord& record) : record_(record) {}

    // A failed HRESULT is recorded and returned like any other; it is for the caller to decide
    // what can still run.
    template <class Call>
    HRESULT Do(Step step, unsigned request, Call call) {
        const std::size_t before = portable::testing::RecordedCalls().size();
        // Zeroed for each step, as the lambdas that drain events count into this same field. A
        // step that drains nothing is recorded with 0.
        events = 0;
        const HRESULT hr = call();
        // A released sample hands its buffer back on a callback thread: settled before the
        // next step, so that every run makes the same calls.
        portable::testing::WaitForCallbacks();
        // Read after the wait, so calls made on callback threads count towards the step that set
        // them off. With 40 calls before and 47 after, the step owns the 7 that start at index 40.
        const std::size_t after = portable::testing::RecordedCalls().size();
        record_.steps.push_back({step, request, hr, before, after - before, events});
        return hr;
    }

    // Public because the draining lambdas pass it to DrainEvents by reference.
    unsigned events = 0;

  private:
    RunRecord& record_;
};

// Takes and drops every queued event; the result is the GetEvent that ended the loop.
HRESULT DrainEvents(IMFMediaEventGenerator* generator, unsigned& events) {
    // Only a failure ends the loop. A healthy drain therefore returns MF_E_NO_EVENTS_AVAILABLE,
    // the answer to a no-wait read of an empty queue, and that is the result recorded for the
    // step.
    for (;;) {
        ComPtr<IMFMediaEvent> event;
        const HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        if (FAILED(hr))
            return hr;
        ++events;
    }
}

// Takes every queued event into `kept`; the result is the GetEvent that ended the loop.
HRESULT DrainEventsInto(IMFMediaEventGenerator* generator, unsigned& events,
                        std::vector<ComPtr<IMFMediaEvent>>& kept) {
    for (;;) {
        ComPtr<IMFMediaEvent> event;
        const HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        if (FAILED(hr))
            return hr;
        ++events;
        kept.push_back(std::move(event));
    }
}

}  // namespace

unsigned HeldRequests() {
    return SampleAllocation::kMaximumSamples + 1;
}

const char* StepName(Step step) {
    switch (step) {
        case Step::GetClassObject:
            return "DllGetClassObject";
        case Step::CreateInstance:
            return "CreateInstance";
        case Step::ActivateObject:
            return "ActivateObject";
        case Step::CreatePresentationDescriptor:
            return "CreatePresentationDescriptor";
        case Step::GetStreamAttributes:
            return "GetStreamAttributes";
        case Step::Start:
            return "Start";
        case Step::SourceEvents:
            return "source GetEvent";
        case Step::StreamEvents:
            return "stream GetEvent";
        case Step::RequestSample:
            return "RequestSample";
        case Step::HeldRequestSample:
            return "RequestSample, sample held";
        case Step::Stop:
            return "Stop";
        case Step::Shutdown:
            return "Shutdown";
        case Step::Release:
            return "Release";
    }
    return "?";
}

RunRecord RunCameraLife(unsigned requests) {
    RunRecord record;
    Recorder recorder(record);
    ComPtr<IUnknown> token = ComPtr<IUnknown>::Adopt(new Token);
    ComPtr<IClassFactory> factory;
    ComPtr<IMFActivate> activator;
    ComPtr<IMFMediaSourceEx> source;
    ComPtr<IMFPresentationDescriptor> descriptor;
    ComPtr<IMFMediaStream> stream;
    std::vector<ComPtr<IMFMediaEvent>> held;

    recorder.Do(Step::GetClassObject, 0, [&] {
        return DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory.PutVoid());
    });
    if (factory) {
        recorder.Do(Step::CreateInstance, 0, [&] {
            return factory->CreateInstance(nullptr, IID_IMFActivate, activator.PutVoid());
        });
    }
    if (activator) {
        recorder.Do(Step::ActivateObject, 0, [&] {
            return activator->ActivateObject(IID_IMFMediaSourceEx, source.PutVoid());
        });
    }
    if (source) {
        recorder.Do(Step::CreatePresentationDescriptor, 0,
                    [&] { return source->CreatePresentationDescriptor(descriptor.Put()); });
        recorder.Do(Step::GetStreamAttributes, 0, [&] {
            ComPtr<IMFAttributes> attributes;
            HRESULT hr = source->GetStreamAttributes(0, attributes.Put());
            if (SUCCEEDED(hr))
                hr = attributes->QueryInterface(IID_IMFMediaStream, stream.PutVoid());
            return hr;
        });
    }
    if (descriptor && stream) {
        PROPVARIANT position;
        PropVariantInit(&position);
        recorder.Do(Step::Start, 0,
                    [&] { return source->Start(descriptor.Get(), &GUID_NULL, &position); });
        recorder.Do(Step::SourceEvents, 0,
                    [&] { return DrainEvents(source.Get(), recorder.events); });
        recorder.Do(Step::StreamEvents, 0,
                    [&] { return DrainEvents(stream.Get(), recorder.events); });
        for (unsigned request = 1; request <= requests; ++request) {
            // A frame time of the test's clock between requests: each is answered within
            // its call, as a consumer pulling at the rate is.
            portable::testing::AdvanceClock(kFrameTimeNanoseconds);
            recorder.Do(Step::RequestSample, request,
                        [&] { return stream->RequestSample(token.Get()); });
            recorder.Do(Step::StreamEvents, request,
                        [&] { return DrainEvents(stream.Get(), recorder.events); });
        }
        // A consumer that keeps every sample empties the pool: the last request falls back.
        for (unsigned request = 1; request <= HeldRequests(); ++request) {
            portable::testing::AdvanceClock(kFrameTimeNanoseconds);
            recorder.Do(Step::HeldRequestSample, request,
                        [&] { return stream->RequestSample(token.Get()); });
            recorder.Do(Step::StreamEvents, request,
                        [&] { return DrainEventsInto(stream.Get(), recorder.events, held); });
        }
    }
    if (source) {
        recorder.Do(Step::Stop, 0, [&] { return source->Stop(); });
        recorder.Do(Step::SourceEvents, 0,
                    [&] { return DrainEvents(source.Get(), recorder.events); });
        if (stream)
            recorder.Do(Step::StreamEvents, 0,
                        [&] { return DrainEvents(stream.Get(), recorder.events); });
        recorder.Do(Step::Shutdown, 0, [&] { return source->Shutdown(); });
    }
    recorder.Do(Step::Release, 0, [&] {
        held.clear();
        descriptor = nullptr;
        source = nullptr;
        activator = nullptr;
        factory = nullptr;
        stream = nullptr;  // the last reference: the stream closes its channel here
        return S_OK;
    });
    record.calls = portable::testing::RecordedCalls();
    return record;
}

}  // namespace velmora::kest::camera::testing
