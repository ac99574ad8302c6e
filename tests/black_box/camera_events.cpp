/*
 * Turns the camera's asynchronous answers into single checked steps that report the call or value
 * that went wrong. RequestOneSample asks the stream for a sample, has TakeEvent wait for the event
 * that carries it, checks its times and copies its bytes out. SelectFormat works on the stream's
 * type handler and is independent of the other two. The caller keeps the last sample time between
 * requests, which is how time is checked across calls.
 */
#include "tests/black_box/camera_events.h"

#include <utility>

#include "tests/black_box/sample_bytes.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera::testing {
namespace {

// One frame at 60 fps in Media Foundation's 100-nanosecond units: 10,000,000 / 60 = 166666.67, cut
// to a whole number.
constexpr LONGLONG kSampleDuration = 166666;

::testing::AssertionResult CallFailed(const char* call, HRESULT hr) {
    return ::testing::AssertionFailure()
           << call << " -> " << velmora::kest::testing::HresultText(hr);
}

// The PROPVARIANT of an event, cleared on every path.
class EventValue {
  public:
    EventValue() { PropVariantInit(&value); }
    // A copy would clear the same PROPVARIANT content twice, releasing the object once too often.
    EventValue(const EventValue&) = delete;
    EventValue& operator=(const EventValue&) = delete;
    ~EventValue() { PropVariantClear(&value); }
    PROPVARIANT value;
};

}  // namespace

::testing::AssertionResult TakeEvent(IMFMediaEventGenerator* generator, MediaEventType expected,
                                     ComPtr<IUnknown>* object, bool awaited) {
    ComPtr<IMFMediaEvent> event;
    HRESULT hr = E_FAIL;
    // True once the answer is final, be it an event or a real error; an empty queue alone means
    // "not yet". `hr` keeps the last answer, so a wait that ends without an event shows up below
    // as a failed GetEvent.
    auto taken = [&] {
        hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        return hr != MF_E_NO_EVENTS_AVAILABLE;
    };
    if (awaited)
        velmora::kest::testing::WaitUntil(taken);
    else
        taken();
    if (FAILED(hr))
        return CallFailed("GetEvent", hr) << " waiting for event " << expected;
    MediaEventType type = MEUnknown;
    HRESULT status = E_FAIL;
    if (FAILED(hr = event->GetType(&type)))
        return CallFailed("GetType", hr);
    if (FAILED(hr = event->GetStatus(&status)))
        return CallFailed("GetStatus", hr);
    // The type is compared before the status, so an unexpected event is reported by its type even
    // when it also carries a failure.
    if (type != expected)
        return ::testing::AssertionFailure() << "event " << type << ", expected " << expected;
    if (status != S_OK)
        return ::testing::AssertionFailure() << "event " << type << " with status "
                                             << velmora::kest::testing::HresultText(status);
    if (!object)
        return ::testing::AssertionSuccess();
    EventValue value;
    if (FAILED(hr = event->GetValue(&value.value)))
        return CallFailed("GetValue", hr);
    // A VT_UNKNOWN value with a null pointer is refused too, so RequestOneSample can call
    // QueryInterface on the result without testing it.
    if (value.value.vt != VT_UNKNOWN || !value.value.punkVal)
        return ::testing::AssertionFailure()
               << "event " << type << " carries type " << value.value.vt << ", not an object";
    *object = ComPtr<IUnknown>(value.value.punkVal);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RequestOneSample(IMFMediaStream* stream, LONGLONG& lastSampleTime,
                                            std::vector<std::uint8_t>& bytes,
                                            ComPtr<IMFSample>* kept) {
    HRESULT hr = stream->RequestSample(nullptr);
    if (FAILED(hr))
        return CallFailed("RequestSample", hr);
    ComPtr<IUnknown> object;
    // A request less than a frame time after the last sample is answered at the next one.
    if (::testing::AssertionResult taken = TakeEvent(stream, MEMediaSample, &object, true); !taken)
        return taken;
    ComPtr<IMFSample> sample;
    if (FAILED(hr = object->QueryInterface(IID_IMFSample, sample.PutVoid())))
        return CallFailed("QueryInterface(IID_IMFSample)", hr);
    LONGLONG duration = 0;
    LONGLONG time = 0;
    if (FAILED(hr = sample->GetSampleDuration(&duration)))
        return CallFailed("GetSampleDuration", hr);
    if (FAILED(hr = sample->GetSampleTime(&time)))
        return CallFailed("GetSampleTime", hr);
    if (duration != kSampleDuration)
        return ::testing::AssertionFailure() << "sample duration " << duration;
    // Equal times pass and a step back fails. The bound moves after this check, so a rejected
    // sample leaves it where it was.
    if (time < lastSampleTime)
        return ::testing::AssertionFailure()
               << "sample time " << time << " before the previous " << lastSampleTime;
    lastSampleTime = time;
    if (FAILED(hr = CopySampleBytes(sample.Get(), bytes)))
        return CallFailed("reading the sample's buffer", hr);
    if (kept)
        *kept = std::move(sample);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SelectFormat(IMFMediaTypeHandler* handler, REFGUID subtype) {
    DWORD count = 0;
    HRESULT hr = handler->GetMediaTypeCount(&count);
    if (FAILED(hr))
        return CallFailed("GetMediaTypeCount", hr);
    // The first offered type of the subtype wins, whatever its size or frame rate, so the
    // handler's order decides which one becomes current.
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IMFMediaType> type;
        if (FAILED(hr = handler->GetMediaTypeByIndex(index, type.Put())))
            return CallFailed("GetMediaTypeByIndex", hr);
        GUID offered = GUID_NULL;
        if (FAILED(hr = type->GetGUID(MF_MT_SUBTYPE, &offered)))
            return CallFailed("GetGUID(MF_MT_SUBTYPE)", hr);
        if (!IsEqualGUID(offered, subtype))
            continue;
        if (FAILED(hr = handler->SetCurrentMediaType(type.Get())))
            return CallFailed("SetCurrentMediaType", hr);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no offered media type of that subtype";
}

}  // namespace velmora::kest::camera::testing
