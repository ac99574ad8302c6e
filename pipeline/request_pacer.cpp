#include "pipeline/request_pacer.h"

#include <exception>

namespace velmora::kest::camera {

namespace {

// MFScheduleWorkItem counts in whole milliseconds, negative for "from now"; rounded up so
// that no sample comes before its frame time.
constexpr MFTIME kUnitsPerMillisecond = 10'000;

INT64 TimeoutUntil(MFTIME due, MFTIME now) {
    const MFTIME wait = due - now;
    const INT64 milliseconds =
        wait <= 0 ? 0 : (wait + kUnitsPerMillisecond - 1) / kUnitsPerMillisecond;
    // The platform asks for a negative value; -1 for a time already reached.
    return -(milliseconds > 0 ? milliseconds : 1);
}

}  // namespace

RequestPacer::Admission RequestPacer::Admit(MFTIME now) const {
    if (!waiting.empty())
        return waiting.size() < kMostWaiting ? Admission::Later : Admission::TooMany;
    if (!delivered || now - lastDelivery >= period - period / 4)
        return Admission::Now;
    return Admission::Later;
}

HRESULT RequestPacer::Keep(IUnknown* token, MFTIME now, IMFAsyncCallback* onDue) {
    const bool first = waiting.empty();
    try {
        waiting.emplace_back(token);
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
    if (!first)
        return S_OK;
    if (HRESULT hr = Schedule(now, onDue); FAILED(hr)) {
        waiting.pop_back();
        return hr;
    }
    return S_OK;
}

void RequestPacer::NoteDelivery(IMFSample* sample) {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    if (FAILED(sample->GetSampleTime(&time)) || FAILED(sample->GetSampleDuration(&duration)))
        return;
    lastDelivery = time;
    period = duration;
    delivered = true;
}

bool RequestPacer::TakeDue(std::uint64_t itemGeneration, ComPtr<IUnknown>* token) {
    if (itemGeneration != generation || waiting.empty())
        return false;
    *token = std::move(waiting.front());
    waiting.pop_front();
    return true;
}

HRESULT RequestPacer::ScheduleNext(MFTIME now, IMFAsyncCallback* onDue) {
    return waiting.empty() ? S_OK : Schedule(now, onDue);
}

void RequestPacer::Clear() {
    // The scheduled item is left to run: within a frame time it finds its generation stale
    // and does nothing. Cancelling it would save little, and Wine keeps what a cancelled
    // timer held, which here is the stream.
    waiting.clear();
    ++generation;
    delivered = false;
}

HRESULT RequestPacer::Schedule(MFTIME now, IMFAsyncCallback* onDue) {
    return MFScheduleWorkItem(onDue, nullptr, TimeoutUntil(lastDelivery + period, now), nullptr);
}

}  // namespace velmora::kest::camera
