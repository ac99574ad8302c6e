#!/bin/sh
# Runs a Windows program under Wine in the build folder's private prefix.
# KEST_WINEPREFIX is set by ctest; outside ctest the prefix beside the program is used.
prefix="${KEST_WINEPREFIX:-$(dirname "$(readlink -f "$1")")/wineprefix}"
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
