/*
 * Turns a result code into a fixed English text through a single switch. The texts are string
 * literals, so the returned pointer stays valid while the library is loaded and must not be freed.
 * No producer handle is involved, so the text can also be had after a failed open.
 */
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
        // One code stands for several refusals, so the text lists possible causes rather than the
        // one that applied.
        case KEST_PRODUCER_INVALID_ARGUMENT:
            return "invalid argument: a null pointer, a picture that is not 1920x1080 BGRA, or a "
                   "frame rate with a zero part";
        case KEST_PRODUCER_OUT_OF_MEMORY:
            return "out of memory";
        case KEST_PRODUCER_SYSTEM_ERROR:
            return "the system refused to open, create or map the frame channel";
        case KEST_PRODUCER_NULL_PLANE:
            return "a plane that the picture's pixel format uses is a null pointer";
        case KEST_PRODUCER_BAD_SIZE:
            return "the picture's width or height is below 2, or odd where its pixel format's "
                   "chroma layout needs it even";
        // The limits are spelled out in the text, which must change together with
        // KEST_PRODUCER_MAX_WIDTH and KEST_PRODUCER_MAX_HEIGHT.
        case KEST_PRODUCER_PICTURE_TOO_LARGE:
            return "the picture is larger than 7680x4320";
        case KEST_PRODUCER_BAD_STRIDE:
            return "a plane's stride is smaller than one of its rows, or its rows at that "
                   "stride span more than 2^31-1 bytes";
        case KEST_PRODUCER_UNKNOWN_FORMAT:
            return "the picture's pixel format is none of the SDK's";
        case KEST_PRODUCER_UNKNOWN_COLOR_ENCODING:
            return "the picture's YUV matrix or range is none of the SDK's";
        // The 8 repeats KEST_PRODUCER_CAMERA_COUNT and must change with it.
        case KEST_PRODUCER_UNKNOWN_CAMERA:
            return "there is no camera of that number: the cameras are numbered 1 to 8";
    }
    // Reached by numbers without a case, such as 14 or -1. A new result code left out above also
    // ends here, and as the switch is on an int, compilers do not warn of the gap.
    return "unknown result";
}
