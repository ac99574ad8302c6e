#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan + UBSan) and runs each of them for
# the given number of seconds, side by side. Prints, per target, the executions, the
# coverage (cov and ft of libFuzzer's last status line) and the crashes; fails on a crash.
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(channel_view_fuzzer stream_request_fuzzer video_reader_fuzzer image_publish_fuzzer
        placeholder_file_fuzzer)
fi

build=build/fuzz
if ! cmake --preset fuzz >/dev/null || ! cmake --build "$build" -j "${KEST_JOBS:-$(nproc)}" --target kest_fuzzers; then
    echo "=== fuzz: BUILD FAILED"
    exit 1
fi

# The working corpus grows run after run; the seeds in the repository stay as they are.
run_target() {
    local target=$1 corpus="$build/fuzz-corpus/$1" artifacts="$build/fuzz-artifacts/$1/"
    mkdir -p "$corpus" "$artifacts"
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$corpus" "fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1
    echo $? >"$build/fuzz-$target.status"
}

echo "=== fuzz: ${seconds} s per target: ${targets[*]}"
for target in "${targets[@]}"; do
    rm -f "$build/fuzz-$target.status"
    run_target "$target" &
done
wait

status=0
printf '%-24s %12s %8s %8s %8s\n' target executions cov ft crashes
for target in "${targets[@]}"; do
    log="$build/fuzz-$target.log"
    result=$(cat "$build/fuzz-$target.status" 2>/dev/null || echo 1)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    if [[ -z "$executions" ]]; then
        executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
    fi
    crashes=$(grep -cE '^==[0-9]+==ERROR|deadly signal|check failed|ERROR: libFuzzer' "$log")
    if [[ "$result" != 0 ]] && ((crashes == 0)); then
        crashes=1
    fi
    printf '%-24s %12s %8s %8s %8s\n' "$target" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$crashes"
    if ((crashes != 0)); then
        status=1
        echo "--- $target: see $log and the inputs in $build/fuzz-artifacts/$target/"
        grep -E 'check failed|ERROR|SUMMARY' "$log" | head -5
    fi
done
exit $status
