#include "pipeline/request_pacer.h"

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
    if (waitingCount != 0)
        return waitingCount < kMostWaiting ? Admission::Later : Admission::TooMany;
    if (!delivered || now - lastDelivery >= period - period / 4)
        return Admission::Now;
    return Admission::Later;
}

HRESULT RequestPacer::Keep(IUnknown* token, MFTIME now, IMFAsyncCallback* onDue) {
    if (waitingCount == kMostWaiting)
        return MF_E_NOTACCEPTING;
    if (waitingCount == 0) {
        if (HRESULT hr = Schedule(now, onDue); FAILED(hr))
            return hr;
    }
    waiting[(waitingHead + waitingCount) % kMostWaiting] = ComPtr<IUnknown>(token);
    ++waitingCount;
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
    if (itemGeneration != generation || waitingCount == 0)
        return false;
    *token = std::move(waiting[waitingHead]);
    waitingHead = (waitingHead + 1) % kMostWaiting;
    --waitingCount;
    return true;
}

HRESULT RequestPacer::ScheduleNext(MFTIME now, IMFAsyncCallback* onDue) {
    return waitingCount == 0 ? S_OK : Schedule(now, onDue);
}

void RequestPacer::Clear() {
    // The scheduled item is left to run: within a frame time it finds its generation stale
    // and does nothing. Cancelling it would save little, and Wine keeps what a cancelled
    // timer held, which here is the stream.
    for (; waitingCount != 0; --waitingCount) {
        waiting[waitingHead] = nullptr;
        waitingHead = (waitingHead + 1) % kMostWaiting;
    }
    ++generation;
    delivered = false;
}

HRESULT RequestPacer::Schedule(MFTIME now, IMFAsyncCallback* onDue) {
    return MFScheduleWorkItem(onDue, nullptr, TimeoutUntil(lastDelivery + period, now), nullptr);
}

}  // namespace velmora::kest::camera
