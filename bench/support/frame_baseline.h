// The baseline the producer-side benchmarks measure themselves against: one copy of a
// 1920x1080 BGRA frame, of bytes that no compressor or predictor makes cheaper.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::kest::bench {

inline constexpr char kMemcpyName[] = "Memcpy/1080p";

// `bytes` bytes of noise, the same in every run for the same `seed`.
std::vector<std::uint8_t> Noise(std::size_t bytes, unsigned seed = 7);

// One memcpy of a 1080p BGRA frame an iteration.
void MemcpyFrame(benchmark::State& state);

}  // namespace velmora::kest::bench
