// A reporter that adds ratio counters to every run and hands the runs on to another reporter.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::kest::bench {

// Counter `name`: a run's real time per iteration divided by that of the run named
// `baseline` (the name it was registered under, e.g. "Memcpy/1080p"), measured earlier in
// the same process.
struct RatioCounter {
    std::string name;
    std::string baseline;
    // When not empty, only runs whose name begins so get the counter.
    std::string runs = {};
};

// The library times every figure, baselines included, the same way and within one
// process, so a ratio compares like with like on the machine's state of the moment. A
// run gets a ratio only when its baseline ran before it (registration order) and without
// error; a filtered-out baseline gives no counter rather than a stale or guessed one.
// With repetitions, each repetition and the mean and median are set against the same of
// the baseline; other aggregates (stddev, cv) get none, as a ratio of them means nothing.
class RatioReporter : public benchmark::BenchmarkReporter {
  public:
    RatioReporter(benchmark::BenchmarkReporter& inner, std::vector<RatioCounter> ratios);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    bool AnyRunFailed() const { return anyRunFailed_; }

  private:
    benchmark::BenchmarkReporter& inner_;
    std::vector<RatioCounter> ratios_;
    // Seconds per iteration of each baseline run, by baseline name and kind of run.
    std::map<std::string, double> baselineSeconds_;
    bool anyRunFailed_ = false;
};

}  // namespace velmora::kest::bench
