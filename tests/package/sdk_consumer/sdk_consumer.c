/* A producer built from the release's SDK alone. It prints one result's message; every other
 * function is referenced on a path the test never takes, so that linking must resolve all. */
#include <stdio.h>

#include "producer/kest_producer.h"

int main(int argc, char** argv) {
    (void)argv;
    if (argc > 1) {
        static unsigned char frame[KEST_PRODUCER_FRAME_BYTES];
        KestProducer* producer = NULL;
        int alive = 0;
        kest_producer_open(&producer);
        kest_producer_publish(producer, frame, sizeof frame, 1);
        kest_producer_consumer_alive(producer, 500000, &alive);
        kest_producer_wait_for_consumer(producer, 500000, 10000);
        kest_producer_close(producer);
    }
    printf("%s\n", kest_producer_result_message(KEST_PRODUCER_FOREIGN_LAYOUT));
    return 0;
}
