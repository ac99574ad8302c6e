// A C++ owner of an SDK handle, over the C functions alone, so that it works with the static
// and the shared library alike. Results stay KestProducerResult values; nothing throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "producer/kest_producer.h"

namespace velmora::kest::camera {

class ProducerClient {
  public:
    ProducerClient() = default;
    ProducerClient(ProducerClient&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    ProducerClient& operator=(ProducerClient&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ProducerClient(const ProducerClient&) = delete;
    ProducerClient& operator=(const ProducerClient&) = delete;
    ~ProducerClient() { Close(); }

    // Camera `camera`'s channel (1 to KEST_PRODUCER_CAMERA_COUNT). KEST_PRODUCER_NOT_YET_AVAILABLE
    // leaves a usable handle that keeps trying.
    KestProducerResult Open(std::uint32_t camera = 1) {
        Close();
        return kest_producer_open_camera(camera, &handle_);
    }
    KestProducerResult Publish(const void* bgra, std::size_t byteCount, std::uint64_t frameStamp) {
        return kest_producer_publish(handle_, bgra, byteCount, frameStamp);
    }
    // Any accepted size and pixel format, scaled to fit the frame with black bars.
    KestProducerResult PublishPicture(const KestProducerPicture& picture,
                                      std::uint64_t frameStamp) {
        return kest_producer_publish_picture(handle_, &picture, frameStamp);
    }
    // Frames a second as rateNumerator / rateDenominator; see kest_producer.h.
    KestProducerResult SleepUntilNextFrame(std::uint32_t rateNumerator,
                                           std::uint32_t rateDenominator = 1) {
        return kest_producer_sleep_until_next_frame(handle_, rateNumerator, rateDenominator);
    }
    KestProducerResult ConsumerAlive(std::chrono::microseconds maxAge, bool& alive) {
        int fresh = 0;
        const KestProducerResult result =
            kest_producer_consumer_alive(handle_, Count(maxAge), &fresh);
        alive = fresh != 0;
        return result;
    }
    KestProducerResult WaitForConsumer(std::chrono::microseconds maxAge,
                                       std::chrono::milliseconds timeout) {
        const auto milliseconds = timeout.count() < 0 ? 0 : timeout.count();
        return kest_producer_wait_for_consumer(
            handle_, Count(maxAge),
            milliseconds > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(milliseconds));
    }
    void Close() { kest_producer_close(std::exchange(handle_, nullptr)); }

    explicit operator bool() const { return handle_ != nullptr; }
    static const char* Message(KestProducerResult result) {
        return kest_producer_result_message(result);
    }
    // The same, naming camera `camera` where the text is about it.
    static const char* Message(KestProducerResult result, std::uint32_t camera) {
        return kest_producer_camera_result_message(camera, result);
    }

  private:
    static std::uint64_t Count(std::chrono::microseconds age) {
        return age.count() < 0 ? 0 : static_cast<std::uint64_t>(age.count());
    }

    KestProducer* handle_ = nullptr;
};

// A picture of one plane (BGRA, RGBA, BGR24, RGB24, GRAY8, YUY2, UYVY or I400) as the SDK
// describes it, with BT.709 limited range for YUV.
inline KestProducerPicture PackedPicture(KestProducerPixelFormat format, std::uint32_t width,
                                         std::uint32_t height, const void* pixels,
                                         std::size_t stride) {
    KestProducerPicture picture{};
    picture.width = width;
    picture.height = height;
    picture.format = format;
    picture.planes[0] = pixels;
    picture.strides[0] = stride;
    return picture;
}

}  // namespace velmora::kest::camera
