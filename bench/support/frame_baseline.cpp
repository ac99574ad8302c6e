#include "bench/support/frame_baseline.h"

#include <cstring>
#include <random>

namespace velmora::kest::bench {

namespace {

constexpr std::size_t kFrameBytes = std::size_t{1920} * 1080 * 4;

}  // namespace

std::vector<std::uint8_t> Noise(std::size_t bytes, unsigned seed) {
    std::vector<std::uint8_t> noise(bytes);
    std::mt19937 generator(seed);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(generator());
    return noise;
}

void MemcpyFrame(benchmark::State& state) {
    const std::vector<std::uint8_t> source = Noise(kFrameBytes);
    std::vector<std::uint8_t> target(kFrameBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace velmora::kest::bench
