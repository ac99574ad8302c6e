#include "pipeline/request_pacer.h"

namespace velmora::kest::camera {

namespace {

constexpr MFTIME kUnitsPerSecond = 10'000'000;
constexpr MFTIME kUnitsPerMillisecond = 10'000;

// MFScheduleWorkItem counts in whole milliseconds, negative for "from now". Rounded down, so
// that a sample is never a millisecond late for lack of a finer timer; a wait shorter than
// one millisecond is one, the only lateness accepted.
INT64 TimeoutUntil(MFTIME due, MFTIME now) {
    const MFTIME milliseconds = due <= now ? 0 : (due - now) / kUnitsPerMillisecond;
    return -(milliseconds > 0 ? milliseconds : 1);
}

}  // namespace

RequestPacer::Admission RequestPacer::Admit(MFTIME now) const {
    if (waitingCount_ != 0)
        return waitingCount_ < kMostWaiting ? Admission::Later : Admission::TooMany;
    if (framesPerSecond_ == 0 || now >= NextDue() - Period() / 4)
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

MFTIME RequestPacer::Period() const {
    return framesPerSecond_ == 0 ? 0 : kUnitsPerSecond / framesPerSecond_;
}

MFTIME RequestPacer::NextDue() const {
    if (framesPerSecond_ == 0)
        return anchor_;
    return anchor_ + static_cast<MFTIME>(framesSinceAnchor_ * kUnitsPerSecond / framesPerSecond_);
}

void RequestPacer::NoteAnswered(MFTIME time, std::uint32_t framesPerSecond) {
    if (framesPerSecond == 0)
        return;
    if (framesPerSecond != framesPerSecond_ || time >= NextDue() + Period()) {
        anchor_ = time;
        framesSinceAnchor_ = 1;
        framesPerSecond_ = framesPerSecond;
        return;
    }
    ++framesSinceAnchor_;
}

bool RequestPacer::OldestDue(std::uint64_t itemGeneration, ComPtr<IUnknown>* token) const {
    if (itemGeneration != generation_ || waitingCount_ == 0)
        return false;
    *token = waiting_[waitingHead_];
    return true;
}

bool RequestPacer::Failed() {
    // The frame time passes unanswered; the next attempt is one period on.
    if (framesPerSecond_ != 0)
        ++framesSinceAnchor_;
    if (++failedAttempts_ < kAttempts)
        return false;
    DropOldest();
    return true;
}

void RequestPacer::DropOldest() {
    if (waitingCount_ == 0)
        return;
    waiting_[waitingHead_] = nullptr;
    waitingHead_ = (waitingHead_ + 1) % kMostWaiting;
    --waitingCount_;
    failedAttempts_ = 0;
}

HRESULT RequestPacer::ScheduleNext(MFTIME now, IMFAsyncCallback* onDue) {
    return waitingCount_ == 0 ? S_OK : Schedule(now, onDue);
}

void RequestPacer::Clear() {
    // The scheduled item is left to run: within a frame time it finds its generation stale
    // and does nothing. Cancelling it would save little, and Wine keeps what a cancelled
    // timer held, which here is the stream.
    while (waitingCount_ != 0)
        DropOldest();
    ++generation_;
    framesPerSecond_ = 0;
    framesSinceAnchor_ = 0;
}

HRESULT RequestPacer::Schedule(MFTIME now, IMFAsyncCallback* onDue) {
    return MFScheduleWorkItem(onDue, nullptr, TimeoutUntil(NextDue(), now), nullptr);
}

}  // namespace velmora::kest::camera
