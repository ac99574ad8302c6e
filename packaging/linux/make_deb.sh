#!/bin/sh
# The Debian package from an optimised portable build tree: builds what it ships and runs
# CPack's DEB generator into OUT (kest-camera_<version>_amd64.deb), and puts the Linux wheel
# of kestcam beside it, for pip in a virtual environment or another Python.
#   make_deb.sh BUILD_DIR OUT [JOBS]
set -eu
build=$1
out=$2
jobs=${3:-6}
cmake --build "$build" -j "$jobs" --target kest_linux_package_files kest_python_wheel
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out"
rm -rf "$out/_CPack_Packages"
cp "$(sed -n 's/^KEST_PYTHON_WHEEL:INTERNAL=//p' "$build/CMakeCache.txt")" "$out/"
