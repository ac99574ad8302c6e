// The two-thirds shrink of one 1080p BGRA frame to 1280x720: libyuv's row interpolation of
// every shrunk row followed by the camera's column row, what the camera ran before, is the
// baseline (x_interpolate); then the camera's row-pair shrink in every row set this
// processor runs, and each again with the frame's copy, set against the copy before the
// shrink (x_copy_then_interpolate).
#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/support/run_benchmarks.h"
#include "picture/picture_copy.h"
#include "picture/shrink_columns.h"
#include "picture/shrink_two_thirds.h"

namespace velmora::kest::camera {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kShrunkWidth = 1280;
constexpr std::uint32_t kShrunkHeight = 720;
constexpr std::uint64_t kSourceStride = 4 * kWidth;
constexpr std::uint64_t kShrunkStride = 4 * kShrunkWidth;
constexpr std::uint64_t kFrameBytes = kSourceStride * kHeight;
// The camera's band: 20 shrunk rows from 30 source rows.
constexpr std::uint32_t kBandSourceRows = 30;

const char* const kInterpolateName = "InterpolateThenColumns/1080p";
const char* const kCopyThenInterpolateName = "CopyThenInterpolateThenColumns/1080p";

// One frame and its outputs for the whole process, touched before any timing so that no
// benchmark pays for first page faults.
struct Frames {
    std::vector<std::uint8_t> bgra = std::vector<std::uint8_t>(kFrameBytes);
    std::vector<std::uint8_t> copy = std::vector<std::uint8_t>(kFrameBytes, 0);
    std::vector<std::uint8_t> band = std::vector<std::uint8_t>(kSourceStride * kBandSourceRows, 0);
    std::vector<std::uint8_t> blended = std::vector<std::uint8_t>(kSourceStride, 0);
    std::vector<std::uint8_t> shrunk = std::vector<std::uint8_t>(kShrunkStride * kShrunkHeight, 0);

    Frames() {
        std::mt19937 generator(1);
        for (std::uint8_t& byte : bgra) {
            byte = static_cast<std::uint8_t>(generator());
        }
    }
};

Frames& SharedFrames() {
    static Frames frames;
    return frames;
}

void CountFrames(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

// `rows` source rows at `source` to their two thirds at `shrunk`, one shrunk row at a time.
void InterpolateRows(Frames& frames, const std::uint8_t* source, std::uint8_t* shrunk,
                     std::uint32_t rows) {
    const ShrinkColumnsFunction columns = SelectedShrinkColumnsTwoThirds();
    const int rowBytes = static_cast<int>(kSourceStride);
    for (std::uint32_t r = 0; r < rows / 3 * 2; ++r) {
        const std::uint8_t* upper = source + std::uint64_t{r / 2 * 3 + r % 2} * kSourceStride;
        libyuv::InterpolatePlane(upper, rowBytes, upper + kSourceStride, rowBytes,
                                 frames.blended.data(), rowBytes, rowBytes, 1,
                                 r % 2 == 0 ? 64 : 192);
        columns(frames.blended.data(), shrunk + r * kShrunkStride, kShrunkWidth);
    }
}

void InterpolateThenColumns(benchmark::State& state) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        InterpolateRows(frames, frames.bgra.data(), frames.shrunk.data(), kHeight);
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

// As the camera did with a copy: each band copied, kept and into a cached buffer, then shrunk
// from that buffer.
void CopyThenInterpolateThenColumns(benchmark::State& state) {
    Frames& frames = SharedFrames();
    const std::uint64_t bandBytes = kSourceStride * kBandSourceRows;
    const std::uint64_t bandShrunkBytes = kShrunkStride * kBandSourceRows / 3 * 2;
    for (auto _ : state) {
        for (std::uint32_t band = 0; band < kHeight / kBandSourceRows; ++band) {
            const std::span<const std::uint8_t> source(frames.bgra.data() + band * bandBytes,
                                                       bandBytes);
            CopyPicture(source, std::span(frames.copy.data() + band * bandBytes, bandBytes),
                        frames.band);
            InterpolateRows(frames, frames.band.data(),
                            frames.shrunk.data() + band * bandShrunkBytes, kBandSourceRows);
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

void RowPairs(benchmark::State& state, ShrinkTwoThirdsFunction shrink, bool copy) {
    Frames& frames = SharedFrames();
    const std::uint64_t bandBytes = kSourceStride * kBandSourceRows;
    const std::uint64_t bandShrunkBytes = kShrunkStride * kBandSourceRows / 3 * 2;
    for (auto _ : state) {
        for (std::uint32_t band = 0; band < kHeight / kBandSourceRows; ++band) {
            shrink({frames.bgra.data() + band * bandBytes, kSourceStride,
                    frames.shrunk.data() + band * bandShrunkBytes, kShrunkStride, kShrunkWidth,
                    kBandSourceRows / 3, copy ? frames.copy.data() + band * bandBytes : nullptr});
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

// Registration order is run order: each baseline before the figures set against it.
void RegisterShrinkBenchmarks() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kInterpolateName, InterpolateThenColumns));
    configure(
        benchmark::RegisterBenchmark(kCopyThenInterpolateName, CopyThenInterpolateThenColumns));
    struct Named {
        const char* name;
        ShrinkTwoThirdsFunction shrink;
    };
    const Named sets[] = {{"Avx2", ShrinkTwoThirdsAvx2()},
                          {"Sse2", ShrinkTwoThirdsSse2()},
                          {"Reference", ShrinkTwoThirds_C}};
    std::string unavailable;
    for (const Named& set : sets) {
        if (set.shrink == nullptr) {
            unavailable += unavailable.empty() ? "" : ", ";
            unavailable += set.name;
            continue;
        }
        for (const bool copy : {false, true}) {
            const std::string name =
                std::string("ShrinkTwoThirds") + (copy ? "WithCopy/" : "/") + set.name + "/1080p";
            configure(benchmark::RegisterBenchmark(name.c_str(), RowPairs, set.shrink, copy));
        }
    }
    for (const Named& set : sets) {
        if (set.shrink == SelectedShrinkTwoThirds())
            benchmark::AddCustomContext("two_thirds_selected_rows", set.name);
    }
    benchmark::AddCustomContext("two_thirds_rows_not_run",
                                unavailable.empty() ? "none" : unavailable);
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    velmora::kest::camera::RegisterShrinkBenchmarks();
    return velmora::kest::bench::RunBenchmarks(
        argc, argv,
        {{"x_interpolate", velmora::kest::camera::kInterpolateName},
         {"x_copy_then_interpolate", velmora::kest::camera::kCopyThenInterpolateName}});
}
