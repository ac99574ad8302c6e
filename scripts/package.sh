#!/usr/bin/env bash
# The Windows release: installs what is missing, builds the optimised windows target's
# shipped files and writes into build/package/
#   KestCamera-<version>-win64.zip    every file, for a manual installation
#   KestCamera-<version>-setup.exe    the 64-bit installer (silent with /S)
# The version is the one of project() in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target kest_release_files

out=build/package
rm -rf "$out"
cpack --config build/windows/CPackConfig.cmake -B "$out"
rm -rf "$out/_CPack_Packages"

echo
ls -l "$out"
