// The camera's read of a new frame from the channel, as a request makes it: unguarded (the
// view validated, the frame copied by the sequence lock), and guarded as the camera reads now
// (the same, with the size looked at by fstat and the SIGBUS guard armed around it). The
// guard alone, without the copy, shows its cost per frame in absolute terms; every figure is
// also a ratio to the unguarded read of the same run (x_unguarded).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/private_channels.h"
#include "channel/channel_read.h"
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"

namespace velmora::kest::camera {
namespace {

const char* const kUnguardedName = "FrameRead/Unguarded";

// The camera's channel with one published frame of noise.
struct PublishedChannel {
    PublishedChannel() {
        ready =
            camera.Open() && producer.Open() && producer.Publish(1, bench::Noise(kFrameBytes), 1);
    }
    FrameChannel camera;
    FrameProducer producer;
    bool ready = false;
};

void Unguarded(benchmark::State& state) {
    PublishedChannel channel;
    std::vector<std::uint8_t> frame(kFrameBytes);
    if (!channel.ready) {
        state.SkipWithError("no frame channel");
        return;
    }
    for (auto _ : state) {
        std::uint64_t stamp = 0;
        const ChannelView view = channel.camera.Open()
                                     ? ChannelView::Validate(channel.camera.MappedBytes())
                                     : ChannelView();
        if (!view.ReadLatestFrame(frame, kFrameStride, stamp)) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void Guarded(benchmark::State& state) {
    PublishedChannel channel;
    std::vector<std::uint8_t> frame(kFrameBytes);
    if (!channel.ready) {
        state.SkipWithError("no frame channel");
        return;
    }
    for (auto _ : state) {
        std::uint64_t stamp = 0;
        ChannelRead read(channel.camera);
        if (!read.View().IsValid() || !read.SectionWhole() ||
            !read.View().ReadLatestFrame(frame, kFrameStride, stamp) || read.Spoiled()) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// What the guard adds to a read: arming, the size's fstat, the spoiled check, disarming.
void GuardAlone(benchmark::State& state) {
    PublishedChannel channel;
    if (!channel.ready) {
        state.SkipWithError("no frame channel");
        return;
    }
    for (auto _ : state) {
        ChannelRead read(channel.camera);
        const bool whole = read.SectionWhole() && !read.Spoiled();
        benchmark::DoNotOptimize(whole);
    }
}

void Register() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kUnguardedName, Unguarded));
    configure(benchmark::RegisterBenchmark("FrameRead/Guarded", Guarded));
    configure(benchmark::RegisterBenchmark("Guard/Alone", GuardAlone));
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    using namespace velmora::kest;
    camera::Register();
    return bench::RunOnPrivateChannels(argc, argv, {{"x_unguarded", camera::kUnguardedName}});
}
