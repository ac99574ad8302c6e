// Ratios of real time per iteration against baseline runs of the same process.
#include "bench/support/ratio_reporter.h"

#include <utility>

namespace velmora::kest::bench {

namespace {

using Run = benchmark::BenchmarkReporter::Run;

bool HasComparableTime(const Run& run) {
    if (run.error_occurred) {
        return false;
    }
    return run.run_type == Run::RT_Iteration || run.aggregate_name == "mean" ||
           run.aggregate_name == "median";
}

// One repetition is set against the same repetition of the baseline, an aggregate against
// the same aggregate.
std::string KindOf(const Run& run) {
    if (run.run_type == Run::RT_Aggregate) {
        return run.aggregate_name;
    }
    std::string kind = "#";
    kind += std::to_string(run.repetition_index);
    return kind;
}

// Name and kind together keep the entries of one baseline apart: its first repetition is stored
// under "Memcpy/1080p|#0" and its mean under "Memcpy/1080p|mean".
std::string KeyOf(const std::string& name, const Run& run) {
    std::string key = name;
    key += '|';
    key += KindOf(run);
    return key;
}

double SecondsPerIteration(const Run& run) {
    // The adjusted time is in the run's own unit, so 2.5 ms becomes 2.5 / 1000 = 0.0025 s. Without
    // this, runs registered with different units could not be divided.
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

}  // namespace

RatioReporter::RatioReporter(benchmark::BenchmarkReporter& inner, std::vector<RatioCounter> ratios)
    : inner_(inner), ratios_(std::move(ratios)) {}

bool RatioReporter::ReportContext(const Context& context) {
    return inner_.ReportContext(context);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> annotated = runs;
    for (Run& run : annotated) {
        anyRunFailed_ = anyRunFailed_ || run.error_occurred;
        if (!HasComparableTime(run)) {
            continue;
        }
        const std::string& name = run.run_name.function_name;
        for (const RatioCounter& ratio : ratios_) {
            if (ratio.baseline == name) {
                baselineSeconds_[KeyOf(name, run)] = SecondsPerIteration(run);
                continue;
            }
            if (!name.starts_with(ratio.runs))
                continue;
            const auto baseline = baselineSeconds_.find(KeyOf(ratio.baseline, run));
            if (baseline != baselineSeconds_.end() && baseline->second > 0) {
                run.counters[ratio.name] =
                    benchmark::Counter(SecondsPerIteration(run) / baseline->second);
            }
        }
    }
    inner_.ReportRuns(annotated);
}

void RatioReporter::Finalize() {
    inner_.Finalize();
}

}  // namespace velmora::kest::bench
