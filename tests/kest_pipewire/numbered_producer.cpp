/*
 * Publishes painted frames from a thread and exposes its progress through atomics that the test
 * may read at any time. Start opens the client before the thread exists; from then on Run alone
 * uses it, until Stop joins.
 */
#include "tests/kest_pipewire/numbered_producer.h"

#include <chrono>
#include <vector>

#include "tests/black_box/numbered_frames.h"

namespace velmora::kest::camera::testing {
namespace {

// Far beyond the heartbeat's spacing at 60 requests a second, even on a loaded machine.
constexpr std::chrono::microseconds kPresenceMaxAge{200'000};

}  // namespace

bool NumberedProducer::Start(std::uint32_t frames) {
    const KestProducerResult opened = client_.Open();
    if (opened != KEST_PRODUCER_OK && opened != KEST_PRODUCER_NOT_YET_AVAILABLE)
        return false;
    thread_ = std::thread([this, frames] { Run(frames); });
    return true;
}

// Can be called again, as the destructor does: a joined thread is no longer joinable.
void NumberedProducer::Stop() {
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
}

void NumberedProducer::Run(std::uint32_t frames) {
    std::vector<std::uint8_t> picture(kBgraBytes);
    for (std::uint32_t frame = 1; !stop_.load() && (frames == 0 || frame <= frames); ++frame) {
        PaintNumberedFrame(picture, frame);
        bool alive = false;
        if (client_.Publish(picture.data(), picture.size(), frame) != KEST_PRODUCER_OK ||
            client_.ConsumerAlive(kPresenceMaxAge, alive) != KEST_PRODUCER_OK) {
            failed_.store(true);
            return;
        }
        // Stored after a successful publish, so Published never runs ahead of the SDK.
        published_.store(frame);
        alive_.store(alive);
        client_.SleepUntilNextFrame(60);
    }
    // Also set when Stop cuts the run short, but not after a failure, which returns earlier.
    finished_.store(true);
    // Still answering the presence question after the last frame.
    while (!stop_.load()) {
        bool alive = false;
        if (client_.ConsumerAlive(kPresenceMaxAge, alive) == KEST_PRODUCER_OK)
            alive_.store(alive);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace velmora::kest::camera::testing
