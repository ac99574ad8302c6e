/*
 * Runs one producer's side of the channel. Publishing and looking for a consumer both go through
 * Attach first, which opens or revalidates the channel, takes the writer lock if it is not held
 * yet and sets the next sequence number. A publish then writes under that number and moves it on
 * only when the write succeeded. Waiting for a consumer repeats the look, so it takes the writer
 * lock too; pacing needs no channel.
 */
#include "producer/producer_session.h"

#include <thread>

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"
#include "channel/heartbeat_clock.h"
#include "producer/heartbeat_age.h"
#include "producer/picture_layout.h"

namespace velmora::kest::camera {
namespace {

std::uint64_t After(std::uint64_t sequence) {
    // Zero is skipped when the count wraps: the largest 64-bit value is followed by 1.
    return sequence + 1 == 0 ? 1 : sequence + 1;
}

}  // namespace

KestProducerResult ProducerSession::Attach() {
    // Read before OpenChannel, which may map the channel and so hide that this call was the first
    // to reach it.
    const bool wasMapped = producer_.MappedBytes().data() != nullptr;
    switch (producer_.OpenChannel()) {
        case ChannelOpenResult::Opened:
            break;
        case ChannelOpenResult::NotYetAvailable:
            return KEST_PRODUCER_NOT_YET_AVAILABLE;
        case ChannelOpenResult::ForeignLayout:
            return KEST_PRODUCER_FOREIGN_LAYOUT;
        case ChannelOpenResult::Failed:
            return KEST_PRODUCER_SYSTEM_ERROR;
    }
    bool lockTaken = false;
    if (!writerLock_.Held()) {
        switch (writerLock_.Take(channelName_, producer_.SectionHandle())) {
            case WriterLockResult::Taken:
                break;
            case WriterLockResult::Busy:
                return KEST_PRODUCER_CAMERA_BUSY;
            case WriterLockResult::Failed:
                return KEST_PRODUCER_SYSTEM_ERROR;
        }
        // No other writer that keeps the rule is alive now: an odd word is a dead one's.
        producer_.AdoptAbandonedSlots();
        // A Busy return above comes after the channel was opened, so a later call can find it
        // mapped and still be the first to get the lock. The other writer may have published
        // meanwhile, so taking the lock also restarts the numbering.
        lockTaken = true;
    }
    // Numbering on from what the channel shows, so that a producer started again is not
    // taken for the one before it repeating its last frame.
    if (!wasMapped || lockTaken)
        nextSequence_ = After(ChannelView::Validate(producer_.MappedBytes()).LatestSequence());
    return KEST_PRODUCER_OK;
}

KestProducerResult ProducerSession::Publish(std::span<const std::uint8_t> picture,
                                            std::uint64_t frameStamp) {
    if (picture.data() == nullptr || picture.size() != kFrameBytes)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    if (KestProducerResult result = Attach(); result != KEST_PRODUCER_OK)
        return result;
    if (!producer_.Publish(nextSequence_, picture, frameStamp))
        return RefusedPublish();
    // A refused publish returns before this, so its number is used again by the next attempt.
    nextSequence_ = After(nextSequence_);
    return KEST_PRODUCER_OK;
}

KestProducerResult ProducerSession::PublishPicture(const KestProducerPicture& picture,
                                                   std::uint64_t frameStamp) {
    // Checked before Attach, so a bad picture neither opens the channel nor takes the lock.
    if (KestProducerResult result = CheckPicture(picture); result != KEST_PRODUCER_OK)
        return result;
    if (KestProducerResult result = Attach(); result != KEST_PRODUCER_OK)
        return result;
    // Before the slot is marked: a failure here must leave the channel as it was.
    if (!scaler_.Prepare(picture))
        return KEST_PRODUCER_OUT_OF_MEMORY;
    // Render draws straight into the slot, with no frame-sized copy in between here.
    if (!producer_.PublishWith(nextSequence_, frameStamp, [&](std::span<std::uint8_t> slot) {
            scaler_.Render(picture, slot);
        }))
        return RefusedPublish();
    nextSequence_ = After(nextSequence_);
    return KEST_PRODUCER_OK;
}

KestProducerResult ProducerSession::RefusedPublish() const {
    // Validates again after the refusal: a channel that still holds up means the slot was
    // occupied, otherwise its layout is no longer usable.
    return ChannelView::Validate(producer_.MappedBytes()).IsValid() ? KEST_PRODUCER_CAMERA_BUSY
                                                                    : KEST_PRODUCER_FOREIGN_LAYOUT;
}

KestProducerResult ProducerSession::SleepUntilNextFrame(std::uint32_t rateNumerator,
                                                        std::uint32_t rateDenominator) {
    if (rateNumerator == 0 || rateDenominator == 0)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    std::this_thread::sleep_until(
        pacing_.Next(FrameSchedule::Clock::now(), rateNumerator, rateDenominator));
    return KEST_PRODUCER_OK;
}

KestProducerResult ProducerSession::ConsumerAlive(std::uint64_t maxAgeMicroseconds, bool& alive) {
    // Set first, so that a failed Attach also reports no consumer.
    alive = false;
    if (KestProducerResult result = Attach(); result != KEST_PRODUCER_OK)
        return result;
    // The heartbeat before the clock, so that a consumer writing meanwhile cannot seem to
    // be ahead of it.
    const std::uint64_t heartbeat = producer_.ReadHeartbeat();
    alive = IsHeartbeatFresh(heartbeat, HeartbeatMicroseconds(), maxAgeMicroseconds);
    return KEST_PRODUCER_OK;
}

KestProducerResult ProducerSession::WaitForConsumer(std::uint64_t maxAgeMicroseconds,
                                                    std::chrono::milliseconds timeout) {
    // The template looks at least once, even with a zero timeout. Each sleep is the shorter of 10
    // ms and the time left, so with 4 ms to go it asks for 4 ms.
    return WaitForConsumer(
        maxAgeMicroseconds, timeout,
        [](std::chrono::steady_clock::duration most) { std::this_thread::sleep_for(most); });
}

}  // namespace velmora::kest::camera
