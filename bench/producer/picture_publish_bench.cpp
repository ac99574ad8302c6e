// The SDK's publish of pictures of other sizes and formats (scaled and converted straight
// into the channel's slot), against memcpy of one 1080p BGRA frame in the same run, and the
// pictures larger than a frame also against a memcpy of their own bytes. The
// frame-sized publishes show what writing a slot costs in itself: the three slots take
// 24 MB, which stays in no cache, where the memcpy reuses one 8 MB target.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/private_channels.h"
#include "channel/frame_channel_layout.h"
#include "producer/producer_client.h"

namespace velmora::kest::camera {
namespace {

using bench::kMemcpyName;
using bench::Noise;

// A picture larger than a frame is held to a memcpy of its own bytes, which no cache holds.
constexpr char kMemcpy4kName[] = "Memcpy/I420/3840x2160";
constexpr char kMemcpy5760Name[] = "Memcpy/I420/5760x3240";
constexpr char kMemcpy1440Name[] = "Memcpy/Bgra/2560x1440";

void MemcpyBytes(benchmark::State& state, std::size_t bytes) {
    const std::vector<std::uint8_t> source = Noise(bytes);
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
}

// The bytes of one tightly packed picture of `format`.
std::size_t PictureBytes(KestProducerPixelFormat format, std::uint32_t width,
                         std::uint32_t height) {
    const std::size_t luma = std::size_t(width) * height;
    switch (format) {
        case KEST_PRODUCER_FORMAT_I420:
        case KEST_PRODUCER_FORMAT_NV12:
            return luma * 3 / 2;
        case KEST_PRODUCER_FORMAT_RGB24:
            return luma * 3;
        default:
            return luma * 4;
    }
}

// One tightly packed picture of `format`; its planes lie one after the other.
struct Picture {
    std::vector<std::uint8_t> bytes;
    KestProducerPicture picture{};
};

Picture MakePicture(KestProducerPixelFormat format, std::uint32_t width, std::uint32_t height) {
    Picture made;
    made.picture.width = width;
    made.picture.height = height;
    made.picture.format = format;
    made.bytes = Noise(PictureBytes(format, width, height));
    const std::size_t luma = std::size_t(width) * height;
    made.picture.planes[0] = made.bytes.data();
    switch (format) {
        case KEST_PRODUCER_FORMAT_I420:
            made.picture.planes[1] = made.bytes.data() + luma;
            made.picture.planes[2] = made.bytes.data() + luma * 5 / 4;
            made.picture.strides[0] = width;
            made.picture.strides[1] = made.picture.strides[2] = width / 2;
            break;
        case KEST_PRODUCER_FORMAT_NV12:
            made.picture.planes[1] = made.bytes.data() + luma;
            made.picture.strides[0] = made.picture.strides[1] = width;
            break;
        case KEST_PRODUCER_FORMAT_RGB24:
            made.picture.strides[0] = std::size_t(width) * 3;
            break;
        default:
            made.picture.strides[0] = std::size_t(width) * 4;
            break;
    }
    return made;
}

void PublishPicture(benchmark::State& state, KestProducerPixelFormat format, std::uint32_t width,
                    std::uint32_t height) {
    const Picture picture = MakePicture(format, width, height);
    ProducerClient producer;
    if (producer.Open() != KEST_PRODUCER_OK) {
        state.SkipWithError("no frame channel");
        return;
    }
    std::uint64_t stamp = 0;
    // Once before timing: the working memory and the slots' first page faults.
    for (int slot = 0; slot < 3; ++slot)
        producer.PublishPicture(picture.picture, ++stamp);
    for (auto _ : state) {
        if (producer.PublishPicture(picture.picture, ++stamp) != KEST_PRODUCER_OK) {
            state.SkipWithError("the SDK refused the picture");
            break;
        }
        benchmark::ClobberMemory();
    }
}

// The frame-sized publish, a plain copy into the slot: what the channel itself costs.
void PublishFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> frame = Noise(kFrameBytes);
    ProducerClient producer;
    if (producer.Open() != KEST_PRODUCER_OK) {
        state.SkipWithError("no frame channel");
        return;
    }
    std::uint64_t stamp = 0;
    for (int slot = 0; slot < 3; ++slot)
        producer.Publish(frame.data(), frame.size(), ++stamp);
    for (auto _ : state) {
        if (producer.Publish(frame.data(), frame.size(), ++stamp) != KEST_PRODUCER_OK) {
            state.SkipWithError("the SDK refused the frame");
            break;
        }
        benchmark::ClobberMemory();
    }
}

void Register() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kMemcpyName, bench::MemcpyFrame));
    configure(benchmark::RegisterBenchmark("PublishPicture/Rgb24/1280x720", PublishPicture,
                                           KEST_PRODUCER_FORMAT_RGB24, 1280, 720));
    configure(benchmark::RegisterBenchmark(kMemcpy4kName, MemcpyBytes,
                                           PictureBytes(KEST_PRODUCER_FORMAT_I420, 3840, 2160)));
    configure(benchmark::RegisterBenchmark("PublishPicture/I420/3840x2160", PublishPicture,
                                           KEST_PRODUCER_FORMAT_I420, 3840, 2160));
    // Enlarged with alpha, and shrunk by three, where boxes are averaged.
    configure(benchmark::RegisterBenchmark("PublishPicture/Bgra/640x360", PublishPicture,
                                           KEST_PRODUCER_FORMAT_BGRA, 640, 360));
    configure(benchmark::RegisterBenchmark(kMemcpy5760Name, MemcpyBytes,
                                           PictureBytes(KEST_PRODUCER_FORMAT_I420, 5760, 3240)));
    configure(benchmark::RegisterBenchmark("PublishPicture/I420/5760x3240", PublishPicture,
                                           KEST_PRODUCER_FORMAT_I420, 5760, 3240));
    // What GStreamer pipelines and OBS canvases send most.
    configure(benchmark::RegisterBenchmark("PublishPicture/I420/1280x720", PublishPicture,
                                           KEST_PRODUCER_FORMAT_I420, 1280, 720));
    configure(benchmark::RegisterBenchmark("PublishPicture/Nv12/1280x720", PublishPicture,
                                           KEST_PRODUCER_FORMAT_NV12, 1280, 720));
    configure(benchmark::RegisterBenchmark("PublishPicture/Bgra/1280x720", PublishPicture,
                                           KEST_PRODUCER_FORMAT_BGRA, 1280, 720));
    configure(benchmark::RegisterBenchmark(kMemcpy1440Name, MemcpyBytes,
                                           PictureBytes(KEST_PRODUCER_FORMAT_BGRA, 2560, 1440)));
    configure(benchmark::RegisterBenchmark("PublishPicture/Bgra/2560x1440", PublishPicture,
                                           KEST_PRODUCER_FORMAT_BGRA, 2560, 1440));
    // For comparison: frame-sized pictures, copied or only converted.
    configure(benchmark::RegisterBenchmark("Publish/Bgra/1920x1080", PublishFrame));
    configure(benchmark::RegisterBenchmark("PublishPicture/Bgra/1920x1080", PublishPicture,
                                           KEST_PRODUCER_FORMAT_BGRA, 1920, 1080));
    configure(benchmark::RegisterBenchmark("PublishPicture/I420/1920x1080", PublishPicture,
                                           KEST_PRODUCER_FORMAT_I420, 1920, 1080));
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    using namespace velmora::kest;
    camera::Register();
    return bench::RunOnPrivateChannels(
        argc, argv,
        {{"x_memcpy", camera::kMemcpyName},
         {"x_memcpy_3840x2160", camera::kMemcpy4kName, "PublishPicture/I420/3840x2160"},
         {"x_memcpy_5760x3240", camera::kMemcpy5760Name, "PublishPicture/I420/5760x3240"},
         {"x_memcpy_2560x1440", camera::kMemcpy1440Name, "PublishPicture/Bgra/2560x1440"}});
}
