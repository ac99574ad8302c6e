// The two-thirds shrink of one 1080p BGRA frame to 1280x720: libyuv's own shrink of the
// whole picture, whose bytes the camera's match, is the baseline (x_libyuv); then the
// camera's row-pair shrink in every row set this processor runs, band by band as the camera
// runs it, and each again with the frame's copy taken from the same reads.
#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/run_benchmarks.h"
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

const char* const kLibyuvName = "LibyuvARGBScale/1080p";

// One frame and its outputs for the whole process, touched before any timing so that no
// benchmark pays for first page faults.
struct Frames {
    std::vector<std::uint8_t> bgra = bench::Noise(kFrameBytes, 1);
    std::vector<std::uint8_t> copy = std::vector<std::uint8_t>(kFrameBytes, 0);
    std::vector<std::uint8_t> shrunk = std::vector<std::uint8_t>(kShrunkStride * kShrunkHeight, 0);
};

Frames& SharedFrames() {
    static Frames frames;
    return frames;
}

void CountFrames(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

void LibyuvARGBScale(benchmark::State& state) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        libyuv::ARGBScale(frames.bgra.data(), static_cast<int>(kSourceStride), kWidth, kHeight,
                          frames.shrunk.data(), static_cast<int>(kShrunkStride), kShrunkWidth,
                          kShrunkHeight, libyuv::kFilterBox);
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

// Registration order is run order: the baseline before the figures set against it.
void RegisterShrinkBenchmarks() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kLibyuvName, LibyuvARGBScale));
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
    return velmora::kest::bench::RunBenchmarks(argc, argv,
                                               {{"x_libyuv", velmora::kest::camera::kLibyuvName}});
}
