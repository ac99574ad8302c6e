// Holds a consumer that asks without pause to the mode's frame rate on a nominal schedule:
// frame times one period apart, the next one period after the frame time the last sample
// answered, and anchored anew only after a gap of a whole period or more. A request that
// comes less than three quarters of a frame time after the last frame time waits for the
// next one on a scheduled work item of the platform's; one at or after that is answered at
// once, so a consumer that pulls at the rate sees no delay. Waiting requests are answered in
// the order they came, one per frame time, each with its own token; a waiting request whose
// sample cannot be made is tried again at the next frame time, up to kAttempts in all. The
// stream calls every method under its mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class RequestPacer {
  public:
    enum class Admission { Now, Later, TooMany };

    // Beyond this many waiting requests (eight frame times) a request is refused rather
    // than kept, so that no answer comes long after it was asked for.
    static constexpr std::size_t kMostWaiting = 8;
    // The frame times at which a waiting request is tried before it is given up.
    static constexpr unsigned kAttempts = 3;

    RequestPacer() = default;
    RequestPacer(const RequestPacer&) = delete;
    RequestPacer& operator=(const RequestPacer&) = delete;
    ~RequestPacer() { Clear(); }

    Admission Admit(MFTIME now) const;
    // Whether a request kept now needs a new scheduled item, made for Generation().
    bool NeedsItem() const { return waitingCount_ == 0; }
    std::uint64_t Generation() const { return generation_; }
    // Keeps the request; when nothing was waiting, schedules `onDue` for the next frame
    // time. On failure nothing is kept.
    HRESULT Keep(IUnknown* token, MFTIME now, IMFAsyncCallback* onDue);
    // Whether a sample has set the schedule since the last start.
    bool HasSchedule() const { return framesPerSecond_ != 0; }
    // Starts the schedule at `now` without a sample: a request now waits for the next frame
    // time.
    void WaitOneFrameTime(MFTIME now, std::uint32_t framesPerSecond) {
        NoteAnswered(now, framesPerSecond);
    }
    // The frame time due passes with no answer: the oldest waiting request waits for the
    // next one.
    void PassFrameTime() {
        if (framesPerSecond_ != 0)
            ++framesSinceAnchor_;
    }
    // The frame time the next sample is due at: a waiting request's sample bears it.
    MFTIME NextDue() const;
    // A sample of time `time` went out at `framesPerSecond`: it answered the frame time due,
    // or, `time` being a whole period or more past that, starts the schedule anew.
    void NoteAnswered(MFTIME time, std::uint32_t framesPerSecond);
    // For the item of `itemGeneration`: the oldest waiting request's token, which stays
    // waiting until Answered or Failed. False for an item that a stop or shutdown has made
    // stale, or when nothing waits.
    bool OldestDue(std::uint64_t itemGeneration, ComPtr<IUnknown>* token) const;
    // The oldest waiting request was answered.
    void Answered() { DropOldest(); }
    // The oldest waiting request's sample could not be made at its frame time, which passes.
    // True when that was its last attempt: it is let go, and the caller reports the failure.
    bool Failed();
    // After a due request was answered or failed: schedules `onDue` for the next frame time,
    // if a request waits.
    HRESULT ScheduleNext(MFTIME now, IMFAsyncCallback* onDue);
    bool HasWaiting() const { return waitingCount_ != 0; }
    // Stop and shutdown: every waiting token is let go, the schedule is forgotten, and the
    // scheduled item, when it runs, finds its generation stale.
    void Clear();

  private:
    MFTIME Period() const;
    void DropOldest();
    HRESULT Schedule(MFTIME now, IMFAsyncCallback* onDue);

    // A ring of the waiting tokens, oldest at waitingHead: keeping one allocates nothing.
    std::array<ComPtr<IUnknown>, kMostWaiting> waiting_;
    std::size_t waitingHead_ = 0;
    std::size_t waitingCount_ = 0;
    unsigned failedAttempts_ = 0;
    std::uint64_t generation_ = 0;
    // Frame time k of the schedule is anchor + k seconds / framesPerSecond, computed from
    // the anchor each time so that no rounding of the period adds up.
    MFTIME anchor_ = 0;
    std::uint64_t framesSinceAnchor_ = 0;
    std::uint32_t framesPerSecond_ = 0;  // 0: no schedule yet
};

}  // namespace velmora::kest::camera
