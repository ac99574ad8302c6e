#include "bench/pipewire/loop_time.h"

#include <algorithm>
#include <cstdio>

namespace velmora::kest::bench {
namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Line(const char* what, std::vector<std::int64_t> lengths) {
    if (lengths.empty())
        return std::string(what) + ": none\n";
    std::sort(lengths.begin(), lengths.end());
    const auto at = [&](double share) {
        const auto index =
            static_cast<std::size_t>(share * static_cast<double>(lengths.size() - 1));
        return static_cast<double>(lengths[index]) / 1e6;
    };
    char text[160];
    std::snprintf(text, sizeof text, "%s: %zu, p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", what,
                  lengths.size(), at(0.5), at(0.99), at(1.0));
    return text;
}

}  // namespace

void LoopTime::Watch(pw_loop* loop) {
    static const spa_loop_control_hooks hooks = [] {
        spa_loop_control_hooks table{};
        table.version = SPA_VERSION_LOOP_CONTROL_HOOKS;
        table.before = &LoopTime::Before;
        table.after = &LoopTime::After;
        return table;
    }();
    pw_loop_add_hook(loop, &hook_, &hooks, this);
}

void LoopTime::After(void* data) {
    static_cast<LoopTime*>(data)->woke_ = Now();
}

void LoopTime::Before(void* data) {
    auto* time = static_cast<LoopTime*>(data);
    if (time->woke_ < 0 || time->spans_.size() == time->spans_.capacity())
        return;
    time->spans_.push_back({time->woke_, Now() - time->woke_});
    time->woke_ = -1;
}

std::string LoopTime::Report(std::chrono::nanoseconds period) const {
    std::vector<std::int64_t> frames, wakeUps;
    std::int64_t frameStart = 0;
    for (const Span& span : spans_) {
        wakeUps.push_back(span.length);
        if (frames.empty() || span.start - frameStart >= period.count() / 2) {
            frames.push_back(0);
            frameStart = span.start;
        }
        frames.back() += span.length;
    }
    return Line("loop time per frame", frames) + Line("loop time per wake-up", wakeUps);
}

}  // namespace velmora::kest::bench
