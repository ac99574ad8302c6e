/*
 * Maps result codes of the producer interface to fixed English text. One function covers the codes
 * on their own; the other also takes a camera number, names the camera when the result is "busy",
 * and hands all other cases to the first. What they return are string literals, so the pointers
 * stay valid for the whole run and must not be freed or written to.
 */
#include "producer/kest_producer.h"

// The name must be a string literal, because it is joined to the rest of the sentence at compile
// time. That keeps the busy texts constant, with nothing to format or allocate when one is asked
// for.
#define KEST_BUSY_TEXT(name) \
    name " is busy: another producer is feeding it, and a camera takes one producer at a time"

namespace {

// Each camera by the name apps list it under.
constexpr const char* kBusyTexts[KEST_PRODUCER_CAMERA_COUNT] = {
    KEST_BUSY_TEXT("camera 1 (Kest Camera)"),   KEST_BUSY_TEXT("camera 2 (Kest Camera 2)"),
    KEST_BUSY_TEXT("camera 3 (Kest Camera 3)"), KEST_BUSY_TEXT("camera 4 (Kest Camera 4)"),
    KEST_BUSY_TEXT("camera 5 (Kest Camera 5)"), KEST_BUSY_TEXT("camera 6 (Kest Camera 6)"),
    KEST_BUSY_TEXT("camera 7 (Kest Camera 7)"), KEST_BUSY_TEXT("camera 8 (Kest Camera 8)"),
};

}  // namespace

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
        case KEST_PRODUCER_PICTURE_TOO_LARGE:
            return "the picture is larger than 7680x4320";
        case KEST_PRODUCER_BAD_STRIDE:
            return "a plane's stride is smaller than one of its rows, or its rows at that "
                   "stride span more than 2^31-1 bytes";
        case KEST_PRODUCER_UNKNOWN_FORMAT:
            return "the picture's pixel format is none of the SDK's";
        case KEST_PRODUCER_UNKNOWN_COLOR_ENCODING:
            return "the picture's YUV matrix or range is none of the SDK's";
        case KEST_PRODUCER_UNKNOWN_CAMERA:
            return "there is no camera of that number: the cameras are numbered 1 to 8";
        case KEST_PRODUCER_CAMERA_BUSY:
            return KEST_BUSY_TEXT("the camera");
    }
    // A number that matches no case ends here, so the caller gets text and not a null pointer.
    return "unknown result";
}

extern "C" KEST_PRODUCER_EXPORT const char* kest_producer_camera_result_message(
    uint32_t camera, KestProducerResult result) {
    // The range is checked before the table is indexed: camera 1 reads entry 0 and camera 8 entry
    // 7. Camera 0 or 9 with a busy result falls through to the general text, which says "the
    // camera" without a number.
    if (static_cast<int>(result) == KEST_PRODUCER_CAMERA_BUSY && camera >= 1 &&
        camera <= KEST_PRODUCER_CAMERA_COUNT)
        return kBusyTexts[camera - 1];
    return kest_producer_result_message(result);
}
