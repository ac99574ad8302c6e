/* The Kest Camera producer SDK: publish pictures into the camera's shared frame channel,
 * either 1920x1080 BGRA as the channel holds them or of any size and common pixel format
 * (scaled to fit), pace them, and see whether a consumer is reading. Plain C, so that any
 * language with a C foreign-function interface can use it.
 *
 * One producer feeds a camera at a time: a handle that has reached a camera's channel holds
 * that camera's writer lock until kest_producer_close, and while it does every other open of
 * the camera, in this process or another, fails with KEST_PRODUCER_CAMERA_BUSY. The system
 * frees the lock with the process, however it ends, so a producer that crashed or was killed
 * never keeps the camera. A writer that bypasses the SDK and ignores the lock still cannot
 * tear a picture: each frame slot is taken in one atomic exchange, and a frame whose slot
 * another writer is inside is not published.
 *
 * A handle is used by one thread at a time, and may move between threads. Opening before the camera
 * has made the channel is normal: a standard user cannot create the global section, so
 * kest_producer_open then answers KEST_PRODUCER_NOT_YET_AVAILABLE with a usable handle, and every
 * later call tries again to reach the channel. */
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
    KEST_PRODUCER_SYSTEM_ERROR = 6,
    /* Refusals of kest_producer_publish_picture; each publishes nothing. */
    /* A plane the pixel format uses is NULL. */
    KEST_PRODUCER_NULL_PLANE = 7,
    /* Width or height below 2, or odd where the format's chroma layout needs it even. */
    KEST_PRODUCER_BAD_SIZE = 8,
    /* Wider than KEST_PRODUCER_MAX_WIDTH or higher than KEST_PRODUCER_MAX_HEIGHT. */
    KEST_PRODUCER_PICTURE_TOO_LARGE = 9,
    /* A plane's stride is smaller than one of its rows, or its rows at that stride span more
     * than 2^31 - 1 bytes. */
    KEST_PRODUCER_BAD_STRIDE = 10,
    KEST_PRODUCER_UNKNOWN_FORMAT = 11,
    /* A YUV matrix or range that is none of the values below. */
    KEST_PRODUCER_UNKNOWN_COLOR_ENCODING = 12,
    /* A camera number outside 1 to KEST_PRODUCER_CAMERA_COUNT. */
    KEST_PRODUCER_UNKNOWN_CAMERA = 13,
    /* Another live producer feeds the camera. From an open: no handle was made. From a
     * publish (a handle that reached the channel only now, or a writer that ignores the lock
     * inside the frame's slot): nothing was published. */
    KEST_PRODUCER_CAMERA_BUSY = 14
} KestProducerResult;

/* The cameras one camera library serves, numbered from 1; camera 1 is kest_producer_open's. */
#define KEST_PRODUCER_CAMERA_COUNT 8

/* Picture sizes kest_producer_publish_picture accepts, in pixels. */
#define KEST_PRODUCER_MIN_SIDE 2
#define KEST_PRODUCER_MAX_WIDTH 7680
#define KEST_PRODUCER_MAX_HEIGHT 4320

/* Pixel formats by their bytes in memory, first byte first; rows top first. */
typedef enum KestProducerPixelFormat {
    KEST_PRODUCER_FORMAT_BGRA = 1,  /* B, G, R, A: the channel's own; alpha is kept */
    KEST_PRODUCER_FORMAT_RGBA = 2,  /* R, G, B, A; alpha is kept */
    KEST_PRODUCER_FORMAT_BGR24 = 3, /* B, G, R (OpenCV's order) */
    KEST_PRODUCER_FORMAT_RGB24 = 4, /* R, G, B */
    KEST_PRODUCER_FORMAT_GRAY8 = 5, /* one byte, 0 black to 255 white */
    /* YUV, 8 bits a sample, with the picture's matrix and range: */
    KEST_PRODUCER_FORMAT_I420 = 6,  /* planes Y, U, V; chroma halved both ways; even sizes */
    KEST_PRODUCER_FORMAT_NV12 = 7,  /* planes Y, then U, V pairs; halved both ways; even sizes */
    KEST_PRODUCER_FORMAT_YUY2 = 8,  /* Y0, U, Y1, V; chroma halved across; even width */
    KEST_PRODUCER_FORMAT_UYVY = 9,  /* U, Y0, V, Y1; chroma halved across; even width */
    KEST_PRODUCER_FORMAT_I422 = 10, /* planes Y, U, V; chroma halved across; even width */
    KEST_PRODUCER_FORMAT_I444 = 11, /* planes Y, U, V, all full size */
    KEST_PRODUCER_FORMAT_I400 = 12  /* plane Y alone: luma with the picture's range */
} KestProducerPixelFormat;

/* How YUV samples map to colours; the zero values are the default, BT.709 limited range. */
typedef enum KestProducerYuvMatrix {
    KEST_PRODUCER_MATRIX_BT709 = 0,
    KEST_PRODUCER_MATRIX_BT601 = 1
} KestProducerYuvMatrix;

typedef enum KestProducerYuvRange {
    KEST_PRODUCER_RANGE_LIMITED = 0, /* luma 16 to 235, chroma 16 to 240 */
    KEST_PRODUCER_RANGE_FULL = 1     /* 0 to 255 */
} KestProducerYuvRange;

/* A picture in the caller's memory. planes[i] is the first byte of plane i and strides[i]
 * the bytes from one of its rows to the next (at least the row's own bytes; padding is
 * never read). Planes the format does not use are ignored. Start from a zeroed struct. The
 * enumerations are held as 32-bit integers, so that the layout is the same in every
 * language and any value a caller passes can be checked. */
typedef struct KestProducerPicture {
    uint32_t width;
    uint32_t height;
    int32_t format; /* a KestProducerPixelFormat */
    int32_t matrix; /* a KestProducerYuvMatrix */
    int32_t range;  /* a KestProducerYuvRange */
    const void* planes[3];
    size_t strides[3];
} KestProducerPicture;

/* Opens the channel, or creates it when opening fails, and takes the camera's writer lock
 * (KEST_PRODUCER_CAMERA_BUSY while another producer holds it). On KEST_PRODUCER_OK and on
 * KEST_PRODUCER_NOT_YET_AVAILABLE *producer is a handle for kest_producer_close; on every
 * other result it is NULL. A handle that is not yet available takes the lock once it reaches
 * the channel. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_open(KestProducer** producer);

/* kest_producer_open for camera `camera` (1 to KEST_PRODUCER_CAMERA_COUNT), each with a frame
 * channel of its own; camera 1 is the one kest_producer_open feeds. Any other number gives
 * KEST_PRODUCER_UNKNOWN_CAMERA with *producer NULL. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_open_camera(uint32_t camera,
                                                                  KestProducer** producer);

/* Publishes one picture of KEST_PRODUCER_FRAME_BYTES bytes under the next frame number,
 * with a stamp of the caller's choosing that the consumer's read hands back. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_publish(KestProducer* producer,
                                                              const void* bgra, size_t byte_count,
                                                              uint64_t frame_stamp);

/* Publishes a picture of any accepted size and format under the next frame number: scaled
 * to fit 1920x1080 with its proportions kept (a 16:9 picture fills the frame), centred, with
 * opaque black bars, converted to BGRA straight into the channel's slot. A picture that is
 * refused (the results 7 to 12, or KEST_PRODUCER_INVALID_ARGUMENT for a NULL picture)
 * publishes nothing. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_publish_picture(
    KestProducer* producer, const KestProducerPicture* picture, uint64_t frame_stamp);

/* Sleeps until the next frame time of a steady rate of rate_numerator / rate_denominator
 * frames a second (30000 / 1001 for 29.97). Frame times count from the first call, or from
 * the first call after the rate changed, one frame period on each call, so they never
 * drift; a call that comes later than its frame time returns at once, and one a whole
 * period late or more starts the count again from now rather than hurrying to catch up.
 * KEST_PRODUCER_INVALID_ARGUMENT for a zero part of the rate. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_sleep_until_next_frame(
    KestProducer* producer, uint32_t rate_numerator, uint32_t rate_denominator);

/* Whether a consumer reads, without waiting: *alive becomes 1 when a consumer's heartbeat is at
 * most max_age_microseconds old on the monotonic clock the camera writes (the performance counter
 * in whole microseconds), else 0. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_consumer_alive(KestProducer* producer,
                                                                     uint64_t max_age_microseconds,
                                                                     int* alive);

/* Waits until a consumer's heartbeat is fresh as above, retrying to reach a channel that
 * is not yet available, for at most timeout_milliseconds. */
KEST_PRODUCER_EXPORT KestProducerResult kest_producer_wait_for_consumer(
    KestProducer* producer, uint64_t max_age_microseconds, uint32_t timeout_milliseconds);

/* Releases the camera's writer lock, unmaps the channel and frees the handle; NULL is
 * allowed. */
KEST_PRODUCER_EXPORT void kest_producer_close(KestProducer* producer);

/* A one-line English text for a result; never NULL. */
KEST_PRODUCER_EXPORT const char* kest_producer_result_message(KestProducerResult result);

/* The same for a result about camera `camera`, naming the camera where the text is about it
 * (KEST_PRODUCER_CAMERA_BUSY for a camera from 1 to KEST_PRODUCER_CAMERA_COUNT); otherwise
 * kest_producer_result_message's text. Never NULL. */
KEST_PRODUCER_EXPORT const char* kest_producer_camera_result_message(uint32_t camera,
                                                                     KestProducerResult result);

#ifdef __cplusplus
}
#endif

#endif
