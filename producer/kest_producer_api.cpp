// The C surface of the SDK over ProducerSession. Nothing here may throw across it.
#include "producer/kest_producer.h"

#include <chrono>
#include <new>

#include "channel/camera_channel_name.h"
#include "producer/producer_session.h"

// The handle C callers hold without seeing inside it. It owns its session by value, so deleting
// the handle ends the session too.
struct KestProducer {
    explicit KestProducer(const WCHAR* channelName) : session(channelName) {}
    velmora::kest::camera::ProducerSession session;
};

// The C header cannot use the C++ constant, so the number is stated twice; the build stops when
// the two differ.
static_assert(KEST_PRODUCER_CAMERA_COUNT == velmora::kest::camera::kCameraCount);

extern "C" KEST_PRODUCER_EXPORT KestProducerResult kest_producer_open(KestProducer** producer) {
    return kest_producer_open_camera(1, producer);
}

extern "C" KEST_PRODUCER_EXPORT KestProducerResult
kest_producer_open_camera(uint32_t camera, KestProducer** producer) {
    // Tested before anything is written through the pointer. From the next line on, each failure
    // leaves the caller with NULL.
    if (producer == nullptr)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    *producer = nullptr;
    // A null name marks a camera number out of range, so it is refused before anything is
    // allocated.
    const WCHAR* channelName = velmora::kest::camera::CameraChannelName(camera);
    if (channelName == nullptr)
        return KEST_PRODUCER_UNKNOWN_CAMERA;
    // Plain new would throw when memory runs out; this form gives null, which becomes a result
    // code.
    auto* created = new (std::nothrow) KestProducer(channelName);
    if (created == nullptr)
        return KEST_PRODUCER_OUT_OF_MEMORY;
    const KestProducerResult result = created->session.Attach();
    // A channel that does not exist yet still yields a handle, because later calls can attach.
    // After any other failure the session is freed here, so the caller has nothing to close.
    if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE) {
        delete created;
        return result;
    }
    *producer = created;
    return result;
}

extern "C" KEST_PRODUCER_EXPORT KestProducerResult kest_producer_publish(KestProducer* producer,
                                                                         const void* bgra,
                                                                         size_t byte_count,
                                                                         uint64_t frame_stamp) {
    if (producer == nullptr || bgra == nullptr)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    // The byte count travels as the span's size, so the session sees how much memory the caller
    // vouches for.
    return producer->session.Publish({static_cast<const std::uint8_t*>(bgra), byte_count},
                                     frame_stamp);
}

extern "C" KEST_PRODUCER_EXPORT KestProducerResult kest_producer_publish_picture(
    KestProducer* producer, const KestProducerPicture* picture, uint64_t frame_stamp) {
    if (producer == nullptr || picture == nullptr)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    // Only the two pointers are tested at this level; the fields go on to the session as the
    // caller filled them in.
    return producer->session.PublishPicture(*picture, frame_stamp);
}

extern "C" KEST_PRODUCER_EXPORT KestProducerResult kest_producer_sleep_until_next_frame(
    KestProducer* producer, uint32_t rate_numerator, uint32_t rate_denominator) {
    if (producer == nullptr)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    return producer->session.SleepUntilNextFrame(rate_numerator, rate_denominator);
}

extern "C" KEST_PRODUCER_EXPORT KestProducerResult
kest_producer_consumer_alive(KestProducer* producer, uint64_t max_age_microseconds, int* alive) {
    // Cleared before the arguments are tested, so a NULL producer also reads as no consumer to a
    // caller that ignores the result.
    if (alive != nullptr)
        *alive = 0;
    if (producer == nullptr || alive == nullptr)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    // Starts as false, so a call that fails without setting it reports 0.
    bool fresh = false;
    const KestProducerResult result = producer->session.ConsumerAlive(max_age_microseconds, fresh);
    *alive = fresh ? 1 : 0;
    return result;
}

extern "C" KEST_PRODUCER_EXPORT KestProducerResult kest_producer_wait_for_consumer(
    KestProducer* producer, uint64_t max_age_microseconds, uint32_t timeout_milliseconds) {
    if (producer == nullptr)
        return KEST_PRODUCER_INVALID_ARGUMENT;
    return producer->session.WaitForConsumer(max_age_microseconds,
                                             std::chrono::milliseconds(timeout_milliseconds));
}

extern "C" KEST_PRODUCER_EXPORT void kest_producer_close(KestProducer* producer) {
    // Deleting a null pointer does nothing, which is why NULL is allowed.
    delete producer;
}
