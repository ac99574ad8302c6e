/* Sends a moving 1280x720 RGB gradient to Kest Camera, 30 frames a second for two seconds. */
#include <stdint.h>
#include <stdio.h>

#include "producer/kest_producer.h"

enum { WIDTH = 1280, HEIGHT = 720 };
/* Static, since 1280 * 720 * 3 = 2,764,800 bytes is a lot to ask of a stack. */
static uint8_t rgb[HEIGHT][WIDTH][3];

int main(void) {
    KestProducer* producer = NULL;
    KestProducerResult result = kest_producer_open(&producer);
    /* "Not yet available" does not end the run: the loop still publishes each frame and accepts
       the same result there. */
    if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE) {
        fprintf(stderr, "%s\n", kest_producer_result_message(result));
        return 1;
    }
    KestProducerPicture picture = {0};
    picture.width = WIDTH;
    picture.height = HEIGHT;
    picture.format = KEST_PRODUCER_FORMAT_RGB24;
    picture.planes[0] = rgb;
    picture.strides[0] = WIDTH * 3;
    for (uint64_t frame = 1; frame <= 60; ++frame) {
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                /* Dividing by WIDTH - 1 lets the last column reach full red: 1279 * 255 / 1279 =
                   255. */
                rgb[y][x][0] = (uint8_t)(x * 255 / (WIDTH - 1));  /* red across */
                rgb[y][x][1] = (uint8_t)(y * 255 / (HEIGHT - 1)); /* green down */
                /* Frame 60 gives 240, so blue does not wrap within the run. */
                rgb[y][x][2] = (uint8_t)(frame * 4);              /* blue rises */
            }
        result = kest_producer_publish_picture(producer, &picture, frame);
        if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE)
            break;
        kest_producer_sleep_until_next_frame(producer, 30, 1);
    }
    /* Holds the last publish's result, so a run that ends "not yet available" also prints a
       message and returns 1. */
    if (result != KEST_PRODUCER_OK)
        fprintf(stderr, "%s\n", kest_producer_result_message(result));
    kest_producer_close(producer);
    return result == KEST_PRODUCER_OK ? 0 : 1;
}
