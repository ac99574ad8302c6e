#!/bin/sh
# The Debian package from an optimised portable build tree: builds what it ships and runs
# CPack's DEB generator into OUT (kest-camera_<version>_amd64.deb).
#   make_deb.sh BUILD_DIR OUT [JOBS]
set -eu
build=$1
out=$2
jobs=${3:-6}
cmake --build "$build" -j "$jobs" --target kest_linux_package_files
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out"
rm -rf "$out/_CPack_Packages"
