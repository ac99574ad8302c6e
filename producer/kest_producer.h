/* The Kest Camera producer SDK: publish 1920x1080 BGRA pictures into the camera's shared
 * frame channel and see whether a consumer is reading. Plain C, so that any language with a
 * C foreign-function interface can use it.
 *
 * A handle is used by one thread at a time. Opening before the camera has made the channel
 * is normal: a standard user cannot create the global section, so kest_producer_open then
 * answers KEST_PRODUCER_NOT_YET_AVAILABLE with a usable handle, and every later call tries
 * again to reach the channel. */
#ifndef KEST_PRODUCER_H
#define KEST_PRODUCER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(KEST_PRODUCER_BUILD_SHARED)
#define KEST_PRODUCER_EXPORT __declspec(dllexport)
#else
#define KEST_PRODUCER_EXPORT
#endif
#else
#define KEST_PRODUCER_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The one picture format of the channel: blue, green, red, alpha bytes; rows of 7680
 * bytes with no gap; top row first. */
#define KEST_PRODUCER_FRAME_WIDTH 1920
#define KEST_PRODUCER_FRAME_HEIGHT 1080
#define KEST_PRODUCER_FRAME_STRIDE 7680
#define KEST_PRODUCER_FRAME_BYTES 8294400

typedef struct KestProducer KestProducer;

typedef enum KestProducerResult {
    KEST_PRODUCER_OK = 0,
    /* The channel does not exist yet and this process may not create it; retried later. */
    KEST_PRODUCER_NOT_YET_AVAILABLE = 1,
    /* No fresh consumer heartbeat before the timeout. */
    KEST_PRODUCER_TIMED_OUT = 2,
    /* The channel exists with another version, slot count or frame size, or is too small.
     * It is left unchanged. */
    KEST_PRODUCER_FOREIGN_LAYOUT = 3,
    KEST_PRODUCER_INVALID_ARGUMENT = 4,
    KEST_PRODUCER_OUT_OF_MEMORY = 5,
    /* The system refused to open, create or map the channel for another reason. */
    KEST_PRODUCER_SYSTEM_ERROR = 6
} KestProducerResult;

/* Opens the channel, or creates it when opening fails. On KEST_PRODUCER_OK and on
 * KEST_PRODUCER_NOT_YET_AVAILABLE *producer is a handle for kest_producer_close; on every
 * other result it is NULL. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_open(KestProducer** producer);

/* Publishes one picture of KEST_PRODUCER_FRAME_BYTES bytes under the next frame number,
 * with a stamp of the caller's choosing that the consumer's read hands back. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_publish(KestProducer* producer,
                                                              const void* bgra, size_t byte_count,
                                                              uint64_t frame_stamp);

/* *alive becomes 1 when a consumer's heartbeat is at most max_age_microseconds old on the
 * monotonic clock the camera writes (the performance counter in whole microseconds), else 0. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_consumer_alive(KestProducer* producer,
                                                                     uint64_t max_age_microseconds,
                                                                     int* alive);

/* Waits until a consumer's heartbeat is fresh as above, retrying to reach a channel that
 * is not yet available, for at most timeout_milliseconds. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_wait_for_consumer(
    KestProducer* producer, uint64_t max_age_microseconds, uint32_t timeout_milliseconds);

/* Unmaps the channel and frees the handle; NULL is allowed. */
KEST_PRODUCER_EXPORT void kest_producer_close(KestProducer* producer);

/* A one-line English text for a result; never NULL. */
KEST_PRODUCER_EXPORT const char* kest_producer_result_message(KestProducerResult result);

#ifdef __cplusplus
}
#endif

#endif
