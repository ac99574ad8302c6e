#!/usr/bin/env bash
# Builds and runs every test on both targets: portable (ASan + UBSan) and windows
# (MinGW-w64, under Wine). Fails if either fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

# KEST_JOBS caps the parallel jobs where the machine is shared.
jobs=${KEST_JOBS:-$(nproc)}
status=0

build_target() {
    local preset=$1
    echo "=== ${preset}: configure and build"
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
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

if ! build_target portable || ! test_target portable; then
    echo "=== portable: FAILED"
    status=1
fi

# The fuzz targets for a bounded time each (a crash fails the run), beside the windows
# tests, which mostly wait on Wine and on the channel's lock. The fuzzers name their
# channels in private namespaces, and Wine's objects are its own.
fuzz_log=build/fuzz-lane.log
mkdir -p build
bash scripts/fuzz.sh "${KEST_FUZZ_SECONDS:-45}" >"$fuzz_log" 2>&1 &
fuzz_pid=$!

if ! build_target windows || ! test_target windows; then
    echo "=== windows: FAILED"
    status=1
fi

wait "$fuzz_pid"
fuzz_status=$?
cat "$fuzz_log"
if ((fuzz_status != 0)); then
    echo "=== fuzz: FAILED"
    status=1
fi

# The concurrency suite again, under ThreadSanitizer.
echo "=== portable-tsan: configure and build"
if cmake --preset portable-tsan >/dev/null &&
    cmake --build --preset portable-tsan -j "$jobs" --target kest_tsan_tests; then
    echo "=== portable-tsan: test"
    if ! ctest --preset portable-tsan -j "$jobs" -L tsan; then
        echo "=== portable-tsan: FAILED"
        status=1
    fi
else
    echo "=== portable-tsan: BUILD FAILED"
    status=1
fi

# The optimised build serves the benchmarks, the Python tests and the long stress figures.
build_release() {
    echo "=== portable-release: configure and build"
    if ! cmake --preset portable-release >/dev/null ||
        ! cmake --build --preset portable-release -j "$jobs"; then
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
    KEST_BUILD=build/portable-release PYTHONPATH=python \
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

if build_release; then
    if ! run_figures; then
        echo "=== portable-release: stress figures FAILED"
        status=1
    fi
    if ! run_benchmarks; then
        echo "=== benchmarks: FAILED"
        status=1
    fi
    if ! run_python_tests; then
        echo "=== python: FAILED"
        status=1
    fi
else
    status=1
fi

exit $status
