// What one SDK handle holds: the writer side of the channel, reached again on every call
// until it is available, and the numbering of the frames it publishes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "producer/frame_producer.h"
#include "producer/frame_schedule.h"
#include "producer/kest_producer.h"
#include "producer/picture_scaler.h"
#include "producer/writer_lock.h"

namespace velmora::kest::camera {

class ProducerSession {
  public:
    explicit ProducerSession(const WCHAR* channelName = kFrameChannelName)
        : channelName_(channelName), producer_(channelName) {}

    // Reaches the channel when it is not mapped yet and takes the camera's writer lock;
    // validates the channel anew when it is. KEST_PRODUCER_CAMERA_BUSY while another live
    // producer holds the lock.
    KestProducerResult Attach();
    KestProducerResult Publish(std::span<const std::uint8_t> picture, std::uint64_t frameStamp);
    // A picture of any accepted size and format, fitted into the frame in the slot itself.
    KestProducerResult PublishPicture(const KestProducerPicture& picture, std::uint64_t frameStamp);
    KestProducerResult SleepUntilNextFrame(std::uint32_t rateNumerator,
                                           std::uint32_t rateDenominator);
    KestProducerResult ConsumerAlive(std::uint64_t maxAgeMicroseconds, bool& alive);
    KestProducerResult WaitForConsumer(std::uint64_t maxAgeMicroseconds,
                                       std::chrono::milliseconds timeout);
    // The same wait with the pause between two looks passed in, so that a test can play
    // the consumer there; `pause` gets the longest time it may take.
    template <class Pause>
    KestProducerResult WaitForConsumer(std::uint64_t maxAgeMicroseconds,
                                       std::chrono::milliseconds timeout, Pause&& pause);

    const FrameProducer& Producer() const { return producer_; }

  private:
    static constexpr std::chrono::milliseconds kPollInterval{10};

    // What a publish that the writer refused means: a channel no longer usable, or a slot
    // that another writer is inside.
    KestProducerResult RefusedPublish() const;

    const WCHAR* channelName_;
    FrameProducer producer_;
    // After the producer: released before the channel is let go.
    WriterLock writerLock_;
    std::uint64_t nextSequence_ = 1;
    PictureScaler scaler_;
    FramePacing pacing_;
};

template <class Pause>
KestProducerResult ProducerSession::WaitForConsumer(std::uint64_t maxAgeMicroseconds,
                                                    std::chrono::milliseconds timeout,
                                                    Pause&& pause) {
    // The system's steady clock, not the heartbeat's: only the timeout is measured with it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool alive = false;
        const KestProducerResult result = ConsumerAlive(maxAgeMicroseconds, alive);
        if (result == KEST_PRODUCER_OK && alive)
            return KEST_PRODUCER_OK;
        if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE)
            return result;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return KEST_PRODUCER_TIMED_OUT;
        pause(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

}  // namespace velmora::kest::camera
