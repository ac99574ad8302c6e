/* Plain C against the SDK's header: it must compile and link without any C++. */
#include "tests/producer/c_use.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "producer/kest_producer.h"

/* Runs the producer API from plain C in one straight pass over a single handle and a single
   picture buffer. The first condition that fails writes its line and text into the caller's buffer
   and jumps to `done`, where success and failure share the same cleanup. Order matters: later
   calls need the handle opened early, and the last publish decides which stamp is left behind. The
   macro needs `failure`, `failure_size` and a `done` label in scope. */
#define CHECK(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            snprintf(failure, failure_size, "line %d: %s", __LINE__, #condition); \
            goto done;                                                            \
        }                                                                         \
    } while (0)

int kest_c_use_run(char* failure, size_t failure_size) {
    /* Stays 1 until the last check has passed, so every early jump to `done` reports failure. */
    int status = 1;
    KestProducer* producer = NULL;
    /* A non-null placeholder, never dereferenced: the later check for NULL then shows that the
       refused open cleared it. */
    KestProducer* second = (KestProducer*)&status;
    /* Neither 0 nor 1, so `alive == 0` can hold only if the call wrote its answer. */
    int alive = -1;
    unsigned char* picture = (unsigned char*)malloc(KEST_PRODUCER_FRAME_BYTES);
    const char* message = NULL;
    KestProducerPicture small;

    CHECK(picture != NULL);
    memset(picture, KEST_C_USE_FILL, KEST_PRODUCER_FRAME_BYTES);
    CHECK(KEST_PRODUCER_FRAME_BYTES == KEST_PRODUCER_FRAME_STRIDE * KEST_PRODUCER_FRAME_HEIGHT);
    CHECK(KEST_PRODUCER_FRAME_STRIDE == 4 * KEST_PRODUCER_FRAME_WIDTH);

    CHECK(kest_producer_open(NULL) == KEST_PRODUCER_INVALID_ARGUMENT);
    CHECK(kest_producer_open(&producer) == KEST_PRODUCER_OK);
    CHECK(producer != NULL);

    CHECK(kest_producer_publish(producer, picture, KEST_PRODUCER_FRAME_BYTES - 1, 1) ==
          KEST_PRODUCER_INVALID_ARGUMENT);
    CHECK(kest_producer_publish(producer, NULL, KEST_PRODUCER_FRAME_BYTES, 1) ==
          KEST_PRODUCER_INVALID_ARGUMENT);
    CHECK(kest_producer_publish(producer, picture, KEST_PRODUCER_FRAME_BYTES, KEST_C_USE_STAMP) ==
          KEST_PRODUCER_OK);

    /* A picture of another size and format, refused and then published: the stamp that
     * the caller reads back is that of the frame-sized one published last. */
    memset(&small, 0, sizeof small);
    small.width = 4;
    small.height = 2;
    small.format = KEST_PRODUCER_FORMAT_RGB24;
    small.planes[0] = picture;
    /* An RGB24 row of 4 pixels takes 4 * 3 = 12 bytes, so a stride of 11 is one byte short and 12
       is the smallest that fits. */
    small.strides[0] = 11;
    CHECK(kest_producer_publish_picture(producer, &small, 2) == KEST_PRODUCER_BAD_STRIDE);
    small.strides[0] = 12;
    CHECK(kest_producer_publish_picture(producer, &small, 2) == KEST_PRODUCER_OK);
    CHECK(kest_producer_publish(producer, picture, KEST_PRODUCER_FRAME_BYTES, KEST_C_USE_STAMP) ==
          KEST_PRODUCER_OK);
    CHECK(kest_producer_sleep_until_next_frame(producer, 0, 1) == KEST_PRODUCER_INVALID_ARGUMENT);
    CHECK(kest_producer_sleep_until_next_frame(producer, 1000, 1) == KEST_PRODUCER_OK);

    CHECK(kest_producer_consumer_alive(producer, 1000000, &alive) == KEST_PRODUCER_OK);
    CHECK(alive == 0);
    CHECK(kest_producer_consumer_alive(producer, 1000000, NULL) == KEST_PRODUCER_INVALID_ARGUMENT);
    CHECK(kest_producer_wait_for_consumer(producer, 1000000, 1) == KEST_PRODUCER_TIMED_OUT);
    CHECK(kest_producer_wait_for_consumer(NULL, 1000000, 1) == KEST_PRODUCER_INVALID_ARGUMENT);

    message = kest_producer_result_message(KEST_PRODUCER_FOREIGN_LAYOUT);
    CHECK(message != NULL && strstr(message, "another layout") != NULL);
    /* 99 is cast in to reach the fallback text for a value that names no result. */
    message = kest_producer_result_message((KestProducerResult)99);
    CHECK(message != NULL && strcmp(message, "unknown result") == 0);
    /* This handle holds camera 1: a second open of it is refused, naming the camera. */
    CHECK(kest_producer_open(&second) == KEST_PRODUCER_CAMERA_BUSY && second == NULL);
    message = kest_producer_camera_result_message(1, KEST_PRODUCER_CAMERA_BUSY);
    /* Equality with `message` requires the text at its very start, not just somewhere inside. */
    CHECK(message != NULL && strstr(message, "camera 1 (Kest Camera) is busy") == message);
    status = 0;

done:
    /* `producer` is still NULL here if a check failed before the open succeeded. */
    kest_producer_close(producer);
    kest_producer_close(NULL);
    free(picture);
    return status;
}
