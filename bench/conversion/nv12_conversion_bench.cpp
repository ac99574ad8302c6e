// BGRA to NV12 and YUY2 on one 1080p frame: memcpy of the frame as the baseline, libyuv's
// ARGBToNV12 and ARGBToYUY2 as the peers (x_libyuv and x_libyuv_yuy2), then the public
// conversions and every NV12 and YUY2 row set this processor runs.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/run_benchmarks.h"
#include "picture/nv12_conversion.h"
#include "picture/nv12_rows.h"
#include "picture/yuy2_conversion.h"
#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {
namespace {

// Both sides are even, which NV12's chroma, one sample pair for each 2x2 block of pixels, relies
// on here: halving an odd height in kNv12Bytes would drop a row.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
// Four bytes a pixel and no row padding: 7,680 bytes a row, 8,294,400 a frame.
constexpr std::uint64_t kSourceStride = 4 * kWidth;
constexpr std::uint64_t kFrameBytes = kSourceStride * kHeight;
// A full luma plane plus a chroma plane of half its height: 1920 x (1080 + 540) = 3,110,400 bytes.
// YUY2 takes two bytes a pixel: 4,147,200.
constexpr std::uint64_t kNv12Bytes = std::uint64_t{kWidth} * (kHeight + kHeight / 2);
constexpr std::uint64_t kYuy2Bytes = std::uint64_t{kWidth} * 2 * kHeight;

// Used both at registration and in main's baseline list, so that the two cannot drift apart.
const char* const kMemcpyName = "Memcpy/1080p";
const char* const kLibyuvName = "LibyuvArgbToNv12/1080p";
const char* const kLibyuvYuy2Name = "LibyuvArgbToYuy2/1080p";

// One frame and its outputs for the whole process, touched before any timing so that no
// benchmark pays for first page faults. The SIMD rows take the same time for any content.
struct Frames {
    std::vector<std::uint8_t> bgra = bench::Noise(kFrameBytes, 1);
    std::vector<std::uint8_t> copy = std::vector<std::uint8_t>(kFrameBytes, 0);
    std::vector<std::uint8_t> nv12 = std::vector<std::uint8_t>(kNv12Bytes, 0);
    std::vector<std::uint8_t> yuy2 = std::vector<std::uint8_t>(kYuy2Bytes, 0);
};

// Built on the first call. Each benchmark calls this before its timing loop, so the allocation and
// the random fill stay out of the figures.
Frames& SharedFrames() {
    static Frames frames;
    return frames;
}

// Counts source bytes, not output bytes, so that the rates of the copy, NV12 and YUY2 compare
// directly although their outputs differ in size. Called after the loop, when the iteration count
// is final.
void CountFrames(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

void Memcpy(benchmark::State& state) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        std::memcpy(frames.copy.data(), frames.bgra.data(), kFrameBytes);
        // Lets the target's address escape; with the clobber after it, the compiler must treat the
        // copied bytes as read and cannot drop the memcpy.
        benchmark::DoNotOptimize(frames.copy.data());
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

// libyuv's "ARGB" is B, G, R, A in memory: the byte order of the camera's frames.
void LibyuvArgbToNv12(benchmark::State& state) {
    Frames& frames = SharedFrames();
    std::uint8_t* luma = frames.nv12.data();
    // The chroma plane follows the luma plane directly, at byte 2,073,600. Its stride is kWidth
    // too: 960 U and V pairs of one byte each make 1,920 bytes.
    std::uint8_t* chroma = luma + std::uint64_t{kWidth} * kHeight;
    for (auto _ : state) {
        // libyuv returns 0 on success. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (libyuv::ARGBToNV12(frames.bgra.data(), kSourceStride, luma, kWidth, chroma, kWidth,
                               kWidth, kHeight) != 0) {
            state.SkipWithError("ARGBToNV12 refused the frame");
            break;
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

void LibyuvArgbToYuy2(benchmark::State& state) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        if (libyuv::ARGBToYUY2(frames.bgra.data(), kSourceStride, frames.yuy2.data(), kWidth * 2,
                               kWidth, kHeight) != 0) {
            state.SkipWithError("ARGBToYUY2 refused the frame");
            break;
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

void PublicYuy2Conversion(benchmark::State& state) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        if (!ConvertBgraToYuy2(frames.bgra, kSourceStride, kWidth, kHeight, frames.yuy2,
                               kWidth * 2)) {
            state.SkipWithError("the conversion refused the frame");
            break;
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

// Takes the row functions by value, so that a run does not depend on the lifetime of the table
// they came from.
void Yuy2RowSet(benchmark::State& state, Yuy2RowFunctions rows) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        if (!ConvertBgraToYuy2With(rows, frames.bgra, kSourceStride, kWidth, kHeight, frames.yuy2,
                                   kWidth * 2)) {
            state.SkipWithError("the conversion refused the frame");
            break;
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

// The timing loop shared by the public NV12 conversion and the row sets. `convert` is a template
// parameter, so the loop adds no type-erased call; it returns false to refuse the frame, which
// ends the benchmark with an error.
template <typename Convert>
void ConvertFrames(benchmark::State& state, Convert convert) {
    Frames& frames = SharedFrames();
    for (auto _ : state) {
        if (!convert(std::span<const std::uint8_t>(frames.bgra), std::span(frames.nv12))) {
            state.SkipWithError("the conversion refused the frame");
            break;
        }
        benchmark::ClobberMemory();
    }
    CountFrames(state);
}

void PublicConversion(benchmark::State& state) {
    ConvertFrames(state, [](std::span<const std::uint8_t> source, std::span<std::uint8_t> nv12) {
        return ConvertBgraToNv12(source, kSourceStride, kWidth, kHeight, nv12, kWidth);
    });
}

void RowSet(benchmark::State& state, Nv12RowFunctions rows) {
    ConvertFrames(state, [rows](std::span<const std::uint8_t> source,
                                std::span<std::uint8_t> nv12) {
        return ConvertBgraToNv12With(rows, source, kSourceStride, kWidth, kHeight, nv12, kWidth);
    });
}

// Finds the name by comparing table addresses, not contents, so Nv12RowsFor must hand out the very
// object that SelectedNv12Rows refers to. A variant without rows gives null, which matches no
// object.
std::string SelectedVariantName() {
    for (Nv12Variant variant : kNv12Variants) {
        if (Nv12RowsFor(variant) == &SelectedNv12Rows()) {
            return Nv12VariantName(variant);
        }
    }
    return "unknown";
}

// Registration order is run order: the baseline and the peer first, so that every later
// figure has both to be set against.
void RegisterConversionBenchmarks() {
    // Wall-clock time in microseconds for every benchmark here.
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kMemcpyName, Memcpy));
    configure(benchmark::RegisterBenchmark(kLibyuvName, LibyuvArgbToNv12));
    configure(benchmark::RegisterBenchmark("ConvertBgraToNv12/1080p", PublicConversion));
    configure(benchmark::RegisterBenchmark(kLibyuvYuy2Name, LibyuvArgbToYuy2));
    configure(benchmark::RegisterBenchmark("ConvertBgraToYuy2/1080p", PublicYuy2Conversion));
    std::string unavailable;
    for (Nv12Variant variant : kNv12Variants) {
        const Nv12RowFunctions* rows = Nv12RowsFor(variant);
        const std::string name = Nv12VariantName(variant);
        // A null table means that the variant cannot run here: its name goes into the report and
        // nothing is registered for it, its YUY2 rows included.
        if (rows == nullptr) {
            unavailable += unavailable.empty() ? "" : ", ";
            unavailable += name;
            continue;
        }
        configure(
            benchmark::RegisterBenchmark(("Nv12Rows/" + name + "/1080p").c_str(), RowSet, *rows));
        // Without a pair function there is nothing to take away, and the two-pass entry would not
        // differ in that respect.
        if (rows->pair != nullptr) {
            // The same rows in the reference's two passes: what reading the source once saves.
            const Nv12RowFunctions twoPasses{rows->luma, rows->chroma, nullptr, nullptr};
            // `twoPasses` ends with this block, but the benchmark runs only later, from main;
            // registration keeps its own copy of the argument.
            configure(benchmark::RegisterBenchmark(("Nv12RowsTwoPasses/" + name + "/1080p").c_str(),
                                                   RowSet, twoPasses));
        }
        // Looked up separately, since a variant may have NV12 rows and no YUY2 rows; such a gap is
        // not added to `unavailable`.
        if (const Yuy2RowFunctions* yuy2 = Yuy2RowsFor(variant)) {
            configure(benchmark::RegisterBenchmark(("Yuy2Rows/" + name + "/1080p").c_str(),
                                                   Yuy2RowSet, *yuy2));
        }
    }
    // Goes into the report's context, so that the public conversion's figure can be matched to a
    // row set.
    benchmark::AddCustomContext("nv12_selected_rows", SelectedVariantName());
    if (!unavailable.empty()) {
        unavailable += " (not on this processor or not in this build)";
    }
    benchmark::AddCustomContext("nv12_rows_not_run", unavailable.empty() ? "none" : unavailable);
}

}  // namespace
}  // namespace velmora::kest::camera

// Registration has to come first, as the run covers what is registered by then. Each pair ties a
// column name to the benchmark that serves as its baseline.
int main(int argc, char** argv) {
    velmora::kest::camera::RegisterConversionBenchmarks();
    return velmora::kest::bench::RunBenchmarks(
        argc, argv,
        {{"x_memcpy", velmora::kest::camera::kMemcpyName},
         {"x_libyuv", velmora::kest::camera::kLibyuvName},
         {"x_libyuv_yuy2", velmora::kest::camera::kLibyuvYuy2Name}});
}
