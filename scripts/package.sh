#!/usr/bin/env bash
# The Windows and Linux releases: installs what is missing, builds the optimised windows and
# portable targets' shipped files and writes into build/package/
#   KestCamera-<version>-win64.zip    every file, for a manual installation
#   KestCamera-<version>-setup.exe    the 64-bit installer (silent with /S)
#   kestcam-<version>-py3-none-win_amd64.whl   the Python package, kest_producer.dll inside
#   kest-camera_<version>_amd64.deb   the Debian package (packaging/linux/)
#   kest-camera-obs_<version>_amd64.deb   the OBS Studio plugin's package
#   kestcam-<version>-py3-none-linux_x86_64.whl   the Python package for Linux, for pip in a
#                                     virtual environment or a Python other than Debian's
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
# The wheel the ZIP and the installer carry, for a Python user who needs nothing else.
cp "$(sed -n 's/^KEST_PYTHON_WHEEL:INTERNAL=//p' build/windows/CMakeCache.txt)" "$out/"

cmake --preset portable-release >/dev/null
sh packaging/linux/make_deb.sh build/portable-release build/package-linux "$(nproc)"
mv build/package-linux/kest-camera_*_amd64.deb build/package-linux/kestcam-*-linux_x86_64.whl \
    "$out/"
mv build/package-linux/kest-camera-obs_*_amd64.deb "$out/"
rm -rf build/package-linux

echo
ls -l "$out"
