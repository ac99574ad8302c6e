#include "producer/kest_producer.h"

extern "C" KEST_PRODUCER_EXPORT const char* kest_producer_result_message(
    KestProducerResult result) {
    // Compared as a number: a caller across a foreign interface may pass any value.
    switch (static_cast<int>(result)) {
        case KEST_PRODUCER_OK:
            return "success";
        case KEST_PRODUCER_NOT_YET_AVAILABLE:
            return "the frame channel is not available yet: no camera has created it, and "
                   "this process may not create it";
        case KEST_PRODUCER_TIMED_OUT:
            return "no consumer was seen before the timeout";
        case KEST_PRODUCER_FOREIGN_LAYOUT:
            return "the frame channel exists with another layout (held by a producer of "
                   "another version); it was left unchanged";
        case KEST_PRODUCER_INVALID_ARGUMENT:
            return "invalid argument: a null pointer, or a picture that is not 1920x1080 BGRA";
        case KEST_PRODUCER_OUT_OF_MEMORY:
            return "out of memory";
        case KEST_PRODUCER_SYSTEM_ERROR:
            return "the system refused to open, create or map the frame channel";
    }
    return "unknown result";
}
