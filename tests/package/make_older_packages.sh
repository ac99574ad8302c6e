#!/bin/sh
# This build's release packed again under an older version, for the installer test's update
# over an installed older release. The binaries are this build's own, relabelled in the
# staging folder where each carries the version (relabel_release.py): what would differ in a
# rebuild of the same sources under that version, without building them again.
#   make_older_packages.sh CPACK CPACK_CONFIG PYTHON3 VERSION OLDER_VERSION OUTPUT_FOLDER
set -e
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$6"
old_ifs=$IFS
IFS=.
set -- "$@" $5
IFS=$old_ifs
"$1" --config "$2" -B "$6" \
    -D CPACK_PACKAGE_VERSION="$5" -D CPACK_PACKAGE_VERSION_MAJOR="$7" \
    -D CPACK_PACKAGE_VERSION_MINOR="$8" -D CPACK_PACKAGE_VERSION_PATCH="$9" \
    -D CPACK_PRE_BUILD_SCRIPTS="$here/relabel_release.cmake" \
    -D KEST_PYTHON3="$3" -D KEST_RELABEL_SCRIPT="$here/relabel_release.py" \
    -D KEST_RELEASE_VERSION="$4" >/dev/null
rm -rf "$6/_CPack_Packages"
ls "$6"
