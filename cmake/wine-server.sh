#!/bin/sh
# Keeps one wineserver alive for the length of a ctest run, so that each test
# program does not pay for starting Wine again.
set -e
export WINEPREFIX="$KEST_WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
start)
    mkdir -p "$WINEPREFIX"
    # Detached from ctest's pipes: ctest waits for every holder of them to exit. A server
    # left running for this prefix (an interrupted run) is simply used.
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
    ;;
stop)
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
