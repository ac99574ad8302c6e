// The OBS output's publish of OBS's frames (its lock, the frame's planes as a picture, the
// SDK's publish and the consumer check) against the SDK's publish of the same picture, each
// pair timed back to back in one loop so that the machine's wandering speed weighs on both
// alike (x_sdk); and each against memcpy of one 1080p BGRA frame, in cache (x_memcpy) and from
// memory (x_cold_memcpy). The frames come from a ring larger than the cache, as OBS's frames
// come fresh from its GPU download.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/private_channels.h"
#include "channel/frame_channel_layout.h"
#include "tools/kest_camera_obs/camera_output.h"

namespace velmora::kest::camera {
namespace {

using bench::kMemcpyName;
using bench::Noise;
const char* const kColdMemcpyName = "Memcpy/1080p/Cold";
// 12 frames of 8 MB or less each outgrow the last-level cache.
constexpr std::size_t kRing = 12;

void ColdMemcpy(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> sources;
    for (std::size_t i = 0; i < kRing; ++i)
        sources.push_back(Noise(kFrameBytes, static_cast<unsigned>(i)));
    std::vector<std::uint8_t> target(kFrameBytes, 0);
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(target.data(), sources[next].data(), kFrameBytes);
        next = (next + 1) % kRing;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// OBS's frames of one format and size, as video_data with tightly packed planes.
struct Frames {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<video_data> frames;
};

Frames MakeFrames(video_format format, std::uint32_t width, std::uint32_t height) {
    Frames made;
    const std::size_t luma = std::size_t(width) * height;
    for (std::size_t i = 0; i < kRing; ++i) {
        video_data frame{};
        switch (format) {
            case VIDEO_FORMAT_NV12:
                made.bytes.push_back(Noise(luma * 3 / 2, static_cast<unsigned>(i)));
                frame.data[0] = made.bytes.back().data();
                frame.data[1] = frame.data[0] + luma;
                frame.linesize[0] = frame.linesize[1] = width;
                break;
            case VIDEO_FORMAT_I420:
                made.bytes.push_back(Noise(luma * 3 / 2, static_cast<unsigned>(i)));
                frame.data[0] = made.bytes.back().data();
                frame.data[1] = frame.data[0] + luma;
                frame.data[2] = frame.data[1] + luma / 4;
                frame.linesize[0] = width;
                frame.linesize[1] = frame.linesize[2] = width / 2;
                break;
            default:
                made.bytes.push_back(Noise(luma * 4, static_cast<unsigned>(i)));
                frame.data[0] = made.bytes.back().data();
                frame.linesize[0] = width * 4;
                break;
        }
        made.frames.push_back(frame);
    }
    return made;
}

// The output and a plain SDK handle on two cameras, each with frames of the same ring.
void OutputOverSdk(benchmark::State& state, video_format format, std::uint32_t width,
                   std::uint32_t height) {
    const Frames frames = MakeFrames(format, width, height);
    video_output_info video{};
    video.format = format;
    video.width = width;
    video.height = height;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    const obs::FrameLayout layout = obs::LayoutFor(video);

    ProducerClient sdk, forOutput;
    if (sdk.Open(1) != KEST_PRODUCER_OK || forOutput.Open(2) != KEST_PRODUCER_OK) {
        state.SkipWithError("no frame channel");
        return;
    }
    obs::CameraOutput output(nullptr);
    output.Arm(std::move(forOutput), layout, 2);

    std::uint64_t stamp = 0;
    // Once before timing: the working memory and the slots' first page faults.
    for (std::size_t i = 0; i < 3; ++i) {
        sdk.PublishPicture(obs::PictureOf(layout, frames.frames[i]), ++stamp);
        output.Publish(frames.frames[i]);
    }
    std::chrono::duration<double> sdkTime{0}, outputTime{0};
    std::size_t next = 0;
    for (auto _ : state) {
        // Half the ring apart, so that neither finds its frame in cache from the other's read.
        const video_data& sdkFrame = frames.frames[next];
        const video_data& outputFrame = frames.frames[(next + kRing / 2) % kRing];
        next = (next + 1) % kRing;
        const auto start = std::chrono::steady_clock::now();
        if (sdk.PublishPicture(obs::PictureOf(layout, sdkFrame), ++stamp) != KEST_PRODUCER_OK) {
            state.SkipWithError("the SDK refused the picture");
            break;
        }
        const auto between = std::chrono::steady_clock::now();
        output.Publish(outputFrame);
        const auto end = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();
        sdkTime += between - start;
        outputTime += end - between;
        state.SetIterationTime(std::chrono::duration<double>(end - between).count());
    }
    if (sdkTime.count() > 0)
        state.counters["x_sdk"] = outputTime / sdkTime;
}

void Register() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kMemcpyName, bench::MemcpyFrame));
    configure(benchmark::RegisterBenchmark(kColdMemcpyName, ColdMemcpy));
    const auto pair = [](const char* name, video_format format, std::uint32_t width,
                         std::uint32_t height) {
        benchmark::RegisterBenchmark(name, OutputOverSdk, format, width, height)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
    };
    // OBS's default program, 1080p NV12, and others the SDK takes as they come.
    pair("OutputPublish/Nv12/1920x1080", VIDEO_FORMAT_NV12, 1920, 1080);
    pair("OutputPublish/Bgra/1920x1080", VIDEO_FORMAT_BGRA, 1920, 1080);
    pair("OutputPublish/I420/1280x720", VIDEO_FORMAT_I420, 1280, 720);
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    using namespace velmora::kest;
    camera::Register();
    // The SDK's camera and the output's.
    return bench::RunOnPrivateChannels(
        argc, argv, {{"x_memcpy", camera::kMemcpyName}, {"x_cold_memcpy", camera::kColdMemcpyName}},
        2);
}
