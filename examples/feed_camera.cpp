// Sends 640x480 BGR frames (OpenCV's layout) to Kest Camera at 30 a second for two seconds.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "producer/producer_client.h"

using velmora::kest::camera::PackedPicture;
using velmora::kest::camera::ProducerClient;

int main() {
    constexpr std::uint32_t width = 640, height = 480;
    std::vector<std::uint8_t> bgr(width * height * 3);
    ProducerClient camera;
    KestProducerResult result = camera.Open();
    for (std::uint64_t frame = 1; frame <= 60; ++frame) {
        for (std::size_t i = 0; i < bgr.size(); i += 3) {
            bgr[i] = 200;                                       // blue
            bgr[i + 1] = static_cast<std::uint8_t>(frame * 4);  // green rises
            bgr[i + 2] = 40;                                    // red
        }
        // A 4:3 picture: scaled to 1440x1080, with black bars left and right.
        result = camera.PublishPicture(
            PackedPicture(KEST_PRODUCER_FORMAT_BGR24, width, height, bgr.data(), width * 3), frame);
        if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE)
            break;
        camera.SleepUntilNextFrame(30);
    }
    if (result != KEST_PRODUCER_OK)
        std::fprintf(stderr, "%s\n", ProducerClient::Message(result));
    return result == KEST_PRODUCER_OK ? 0 : 1;
}
