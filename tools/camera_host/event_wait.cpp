/*
 * Polls a Media Foundation event generator until a wanted event arrives, a call or an event
 * reports failure, or the grace period runs out, and takes an interface out of an event's value.
 * Each event whose type can be read goes into the caller's tally, including those passed over on
 * the way. WaitForEvent is the two-event wait with the same type given twice. Failures come back
 * as false with the HostFailure filled in.
 */
#include "tools/camera_host/event_wait.h"

#include <chrono>
#include <string>
#include <thread>

namespace velmora::kest::camera::host {
namespace {

constexpr auto kGracePeriod = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::microseconds(200);

// Clears the value on every path, which releases an object it holds.
class PropVariantValue {
  public:
    // PropVariantInit makes the value VT_EMPTY, so the destructor's clear is valid even when
    // GetValue never filled it.
    PropVariantValue() { PropVariantInit(&value_); }
    PropVariantValue(const PropVariantValue&) = delete;
    PropVariantValue& operator=(const PropVariantValue&) = delete;
    ~PropVariantValue() { PropVariantClear(&value_); }
    PROPVARIANT* Get() { return &value_; }

  private:
    PROPVARIANT value_;
};

}  // namespace

bool WaitForEvent(IMFMediaEventGenerator* generator, const char* generatorName,
                  MediaEventType wanted, EventTally& tally, ComPtr<IMFMediaEvent>& event,
                  HostFailure& failure) {
    return WaitForEitherEvent(generator, generatorName, wanted, wanted, tally, event, failure);
}

bool WaitForEitherEvent(IMFMediaEventGenerator* generator, const char* generatorName,
                        MediaEventType wanted, MediaEventType alternative, EventTally& tally,
                        ComPtr<IMFMediaEvent>& event, HostFailure& failure) {
    // One deadline covers the whole wait, so events passed over do not extend it. It is tested
    // only when the queue is empty: an event already queued is still taken after the deadline.
    const auto deadline = std::chrono::steady_clock::now() + kGracePeriod;
    for (;;) {
        // The flag makes GetEvent return at once on an empty queue; a blocking call would keep the
        // loop from ever testing the deadline.
        HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) {
            if (std::chrono::steady_clock::now() >= deadline) {
                failure = {kExitCallFailed, std::string(generatorName) + " queued no " +
                                                EventName(wanted) + " within 5 s"};
                return false;
            }
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (FAILED(hr)) {
            failure = CallFailed((std::string(generatorName) + "::GetEvent").c_str(), hr);
            return false;
        }
        if (!event) {
            failure = {kExitCallFailed,
                       std::string(generatorName) + "::GetEvent succeeded without an event"};
            return false;
        }
        MediaEventType type = MEUnknown;
        hr = event->GetType(&type);
        if (FAILED(hr)) {
            failure = CallFailed("IMFMediaEvent::GetType", hr);
            return false;
        }
        // Counted before the status is read, so an event that ends the wait with a failure is in
        // the tally too.
        tally.Count(type);
        HRESULT status = S_OK;
        // Two results are in play: hr says whether the status could be read, status is what the
        // event itself reports.
        hr = event->GetStatus(&status);
        if (FAILED(hr)) {
            failure = CallFailed("IMFMediaEvent::GetStatus", hr);
            return false;
        }
        // Comes before the type match, so a wanted event with a failed status is a failure, and
        // MEError is one even with status S_OK.
        if (FAILED(status) || type == MEError) {
            failure = {kExitCallFailed, std::string(generatorName) + " sent " + EventName(type) +
                                            " with status " + HresultHex(status)};
            return false;
        }
        if (type == wanted || type == alternative)
            return true;
    }
}

bool EventUnknown(IMFMediaEvent* event, REFIID iid, void** object, HostFailure& failure) {
    PropVariantValue value;
    HRESULT hr = event->GetValue(value.Get());
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaEvent::GetValue", hr);
        return false;
    }
    // punkVal shares a union with the other value types, so it means something only once vt is
    // VT_UNKNOWN.
    if (value.Get()->vt != VT_UNKNOWN || value.Get()->punkVal == nullptr) {
        failure = {kExitCallFailed, "an event's value holds no object (type " +
                                        std::to_string(value.Get()->vt) + ")"};
        return false;
    }
    // QueryInterface takes a reference of its own for the caller, so the object outlives the
    // clearing of value on return.
    hr = value.Get()->punkVal->QueryInterface(iid, object);
    if (FAILED(hr)) {
        failure = CallFailed("IUnknown::QueryInterface on an event's value", hr);
        return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::host
