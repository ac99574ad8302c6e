#!/usr/bin/env bash
# Builds and runs every test on both targets: portable (ASan + UBSan) and windows
# (MinGW-w64, under Wine). Fails if either fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

# KEST_JOBS caps the parallel jobs where the machine is shared.
jobs=${KEST_JOBS:-$(nproc)}
# Builds that run side by side share the cores (and the memory their compilers take).
build_jobs=$jobs
status=0

build_target() {
    local preset=$1
    echo "=== ${preset}: configure and build"
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$build_jobs"; then
        echo "=== ${preset}: BUILD FAILED"
        return 1
    fi
}

test_target() {
    local preset=$1
    echo "=== ${preset}: test"
    local retry=()
    if [[ $preset == windows ]]; then
        # Now and then a program under Wine ends at once with no output at all, before its
        # main runs (seen twice, never reproduced alone); such a test gets one more run, and
        # ctest's log still shows the first failure.
        retry=(--repeat until-pass:2)
    fi
    ctest --preset "$preset" -j "$jobs" "${retry[@]}"
}

# The concurrency suite again, under ThreadSanitizer.
tsan_lane() {
    echo "=== portable-tsan: configure and build"
    if ! cmake --preset portable-tsan >/dev/null ||
        ! cmake --build --preset portable-tsan -j "$build_jobs" --target kest_tsan_tests; then
        echo "=== portable-tsan: BUILD FAILED"
        return 1
    fi
    echo "=== portable-tsan: test"
    ctest --preset portable-tsan -j "$jobs" -L tsan
}

# The optimised build serves the benchmarks, the Python tests and the long stress figures.
build_release() {
    echo "=== portable-release: configure and build"
    if ! cmake --preset portable-release >/dev/null ||
        ! cmake --build --preset portable-release -j "$build_jobs"; then
        echo "=== portable-release: BUILD FAILED"
        return 1
    fi
}

# The benchmarks must keep building and running: each program once with a tiny minimum
# time. Their figures are for reading; no time decides the result.
run_benchmarks() {
    echo "=== portable-release: run the benchmarks once"
    local programs
    mapfile -t programs < <(find build/portable-release/bench -mindepth 2 -maxdepth 2 -type f \
        -name '*_bench' -perm -u+x | sort)
    if ((${#programs[@]} == 0)); then
        echo "=== portable-release: no benchmark programs were built"
        return 1
    fi
    local program result=0
    for program in "${programs[@]}"; do
        echo "=== ${program}"
        "$program" --benchmark_min_time=0.01 || result=1
    done
    return $result
}

# The Python package (and kest-feed fed by ffmpeg) against the optimised build, whose
# libraries load into Debian's own python3 as they are: an ASan build's would need the
# sanitizer runtimes preloaded into the interpreter. pytest's "no tests collected" (5)
# counts as a failure like any other non-zero exit.
run_python_tests() {
    echo "=== python: pytest against build/portable-release"
    local result=0
    KEST_BUILD=build/portable-release PYTHONPATH=python "${private_shm[@]}" \
        /usr/bin/python3 -m pytest -p no:cacheprovider -q python/tests || result=$?
    if ((result == 5)); then
        echo "=== python: pytest collected no tests"
    fi
    return $result
}

# The stress tests' long counts (0 torn of 10,000 samples, the soak's 16,000 calls), where a
# sample costs least; the sanitizer lanes above run the same tests with short counts.
run_figures() {
    echo "=== portable-release: the stress figures"
    ctest --preset portable-release -j "$jobs" -L figures
}

# Chromium and Firefox open the optimised camera. Their producer writes the channel's real
# name, so they get a /dev/shm of their own where they may (else the portable lane is over).
run_browsers() {
    echo "=== portable-release: the browsers"
    "${private_shm[@]}" ctest --preset portable-release -j 2 -L browsers
}

portable_lane() { build_target portable && test_target portable; }
windows_lane() { build_target windows && test_target windows; }
fuzz_lane() { KEST_JOBS=$build_jobs bash scripts/fuzz.sh "${KEST_FUZZ_SECONDS:-45}"; }
release_lane() {
    local result=0
    run_figures || { echo "=== portable-release: stress figures FAILED"; result=1; }
    run_browsers || { echo "=== portable-release: browsers FAILED"; result=1; }
    run_benchmarks || { echo "=== benchmarks: FAILED"; result=1; }
    run_python_tests || { echo "=== python: FAILED"; result=1; }
    return $result
}

# Runs a lane at a lower priority, its children too.
yielding() {
    renice -n 10 -p "$BASHPID" >/dev/null 2>&1
    "$@"
}

# Each lane writes its own log; the logs are shown whole, in a fixed order, once all have
# ended, then each lane's exit code and length.
log_dir=build/lanes
mkdir -p "$log_dir"
declare -A lane_pid
start_lane() {
    local name=$1
    shift
    (
        local began=$SECONDS
        "$@" >"$log_dir/$name.log" 2>&1
        local code=$?
        echo "$code $((SECONDS - began))" >"$log_dir/$name.result"
        exit $code
    ) &
    lane_pid[$name]=$!
}
run_lane() {
    start_lane "$@"
    wait "${lane_pid[$1]}"
}
rm -f "$log_dir"/*.result

# The Python tests meet the channel's real name, as the portable lane's tests do (which take
# turns on it): where this may make a mount namespace (as root), they get a /dev/shm of their
# own and need not wait for that lane.
private_shm=()
if unshare --mount --propagation private true 2>/dev/null; then
    private_shm=(unshare --mount --propagation private
        sh -c 'mount -t tmpfs -o mode=1777 kest-shm /dev/shm && exec "$@"' private-shm)
fi

if ((jobs >= 8)); then
    # Side by side where the cores allow: the windows tests mostly wait on Wine, the fuzzers
    # and the sanitizer builds keep the cores busy meanwhile. Wine's objects are its own, and
    # the figures and benchmarks name theirs in private namespaces.
    # The windows and portable lanes are the longest; the others yield the cores to them.
    build_jobs=$(((jobs + 1) / 2))
    start_lane windows windows_lane
    start_lane portable portable_lane
    build_jobs=$(((jobs + 2) / 3))
    start_lane fuzz yielding fuzz_lane
    start_lane portable-tsan yielding tsan_lane
    start_lane release-build yielding build_release
    ((${#private_shm[@]} > 0)) || wait "${lane_pid[portable]}"
    wait "${lane_pid[release-build]}"
    if [[ -f $log_dir/release-build.result && $(cut -d' ' -f1 "$log_dir/release-build.result") == 0 ]]; then
        run_lane portable-release release_lane
    fi
    wait
else
    run_lane portable portable_lane
    start_lane fuzz fuzz_lane
    run_lane windows windows_lane
    wait "${lane_pid[fuzz]}"
    run_lane portable-tsan tsan_lane
    run_lane release-build build_release &&
        run_lane portable-release release_lane
fi

all_lanes=(portable windows fuzz portable-tsan release-build portable-release)
for name in "${all_lanes[@]}"; do
    [[ -f "$log_dir/$name.log" ]] && cat "$log_dir/$name.log"
done
echo "=== lanes: exit code, seconds"
for name in "${all_lanes[@]}"; do
    code=missing seconds=-
    [[ -f "$log_dir/$name.result" ]] && read -r code seconds <"$log_dir/$name.result"
    printf '    %-18s %7s %6s\n' "$name" "$code" "$seconds"
    [[ $code == 0 ]] || status=1
done
echo "=== total: ${SECONDS} s"

exit $status
