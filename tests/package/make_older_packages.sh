#!/bin/sh
# The same sources released under an older version, for the installer test's update over
# an installed older release: an optimised build of the shipped files alone (no tests), then
# cpack, from nothing.
#   make_older_packages.sh CMAKE CPACK SOURCE_ROOT TOOLCHAIN_FILE VERSION BUILD_FOLDER OUTPUT_FOLDER
set -e
rm -rf "$6" "$7"
"$1" -S "$3" -B "$6" -DCMAKE_TOOLCHAIN_FILE="$4" -DCMAKE_BUILD_TYPE=Release \
    -DKEST_BUILD_TESTS=OFF -DKEST_TEST_RELEASE_VERSION="$5" >/dev/null
"$1" --build "$6" -j "$(nproc)" --target kest_release_files >/dev/null
"$2" --config "$6/CPackConfig.cmake" -B "$7" >/dev/null
rm -rf "$7/_CPack_Packages" "$6"
ls "$7"
