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
    if (waitingCount_ != 0)
        return waitingCount_ < kMostWaiting ? Admission::Later : Admission::TooMany;
    if (!delivered_ || now - lastDelivery_ >= period_ - period_ / 4)
        return Admission::Now;
    return Admission::Later;
}

HRESULT RequestPacer::Keep(IUnknown* token, MFTIME now, IMFAsyncCallback* onDue) {
    if (waitingCount_ == kMostWaiting)
        return MF_E_NOTACCEPTING;
    if (waitingCount_ == 0) {
        if (HRESULT hr = Schedule(now, onDue); FAILED(hr))
            return hr;
    }
    waiting_[(waitingHead_ + waitingCount_) % kMostWaiting] = ComPtr<IUnknown>(token);
    ++waitingCount_;
    return S_OK;
}

void RequestPacer::NoteDelivery(IMFSample* sample) {
    LONGLONG time = 0;
    LONGLONG duration = 0;
    if (FAILED(sample->GetSampleTime(&time)) || FAILED(sample->GetSampleDuration(&duration)))
        return;
    lastDelivery_ = time;
    period_ = duration;
    delivered_ = true;
}

bool RequestPacer::TakeDue(std::uint64_t itemGeneration, ComPtr<IUnknown>* token) {
    if (itemGeneration != generation_ || waitingCount_ == 0)
        return false;
    *token = std::move(waiting_[waitingHead_]);
    waitingHead_ = (waitingHead_ + 1) % kMostWaiting;
    --waitingCount_;
    return true;
}

HRESULT RequestPacer::ScheduleNext(MFTIME now, IMFAsyncCallback* onDue) {
    return waitingCount_ == 0 ? S_OK : Schedule(now, onDue);
}

void RequestPacer::Clear() {
    // The scheduled item is left to run: within a frame time it finds its generation stale
    // and does nothing. Cancelling it would save little, and Wine keeps what a cancelled
    // timer held, which here is the stream.
    for (; waitingCount_ != 0; --waitingCount_) {
        waiting_[waitingHead_] = nullptr;
        waitingHead_ = (waitingHead_ + 1) % kMostWaiting;
    }
    ++generation_;
    delivered_ = false;
}

HRESULT RequestPacer::Schedule(MFTIME now, IMFAsyncCallback* onDue) {
    return MFScheduleWorkItem(onDue, nullptr, TimeoutUntil(lastDelivery_ + period_, now), nullptr);
}

}  // namespace velmora::kest::camera
