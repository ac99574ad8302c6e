#!/bin/sh
# Configures an optimised build of these sources of its own, without tests, and makes the
# Debian package from it into OUT, then unpacks it into OUT/root with dpkg-deb -x, and the
# OBS plugin's package over it where one was made (it needs the camera's).
#   make_deb_for_test.sh SOURCE BUILD OUT
set -eu
source=$1
build=$2
out=$3
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEST_BUILD_TESTS=OFF >/dev/null
sh "$source/packaging/linux/make_deb.sh" "$build" "$out" 4
rm -rf "$out/root"
dpkg-deb -x "$out"/kest-camera_*_amd64.deb "$out/root"
for obs in "$out"/kest-camera-obs_*_amd64.deb; do
    if [ -e "$obs" ]; then
        dpkg-deb -x "$obs" "$out/root"
    fi
done
