// Holds a consumer that asks without pause to the mode's frame rate. A request that comes
// less than three quarters of a frame time after the last sample waits for the next frame
// time (that sample's time plus its duration) on a scheduled work item of the platform's;
// one at or below the rate is answered at once, so a consumer that pulls at the rate sees
// no delay. Waiting requests are answered in the order they came, one per frame time, each
// with its own token. The stream calls every method under its mutex.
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
    // A sample went out: its time and duration set the next frame time.
    void NoteDelivery(IMFSample* sample);
    // For the item of `itemGeneration`: the oldest waiting request's token. False for an
    // item that a stop or shutdown has made stale, or when nothing waits.
    bool TakeDue(std::uint64_t itemGeneration, ComPtr<IUnknown>* token);
    // After a due request was answered: schedules `onDue` for the next one, if any waits.
    HRESULT ScheduleNext(MFTIME now, IMFAsyncCallback* onDue);
    // Stop and shutdown: every waiting token is let go, and the scheduled item, when it runs,
    // finds its generation stale.
    void Clear();

  private:
    HRESULT Schedule(MFTIME now, IMFAsyncCallback* onDue);

    // A ring of the waiting tokens, oldest at waitingHead: keeping one allocates nothing.
    std::array<ComPtr<IUnknown>, kMostWaiting> waiting_;
    std::size_t waitingHead_ = 0;
    std::size_t waitingCount_ = 0;
    std::uint64_t generation_ = 0;
    MFTIME lastDelivery_ = 0;
    MFTIME period_ = 0;
    bool delivered_ = false;
};

}  // namespace velmora::kest::camera
