#!/usr/bin/env bash
# Builds and runs every test on both targets: portable (ASan + UBSan) and windows
# (MinGW-w64, under Wine). Fails if either fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

jobs=$(nproc)
status=0

run_target() {
    local preset=$1
    echo "=== ${preset}: configure and build"
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
        echo "=== ${preset}: BUILD FAILED"
        return 1
    fi
    echo "=== ${preset}: test"
    ctest --preset "$preset" -j "$jobs"
}

for preset in portable windows; do
    if ! run_target "$preset"; then
        echo "=== ${preset}: FAILED"
        status=1
    fi
done

exit $status
