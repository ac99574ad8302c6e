#!/bin/sh
# Makes the release's ZIP and installer once for the checks that follow, from nothing.
#   make_packages.sh CPACK CPACK_CONFIG OUTPUT_FOLDER
set -e
rm -rf "$3"
"$1" --config "$2" -B "$3"
rm -rf "$3/_CPack_Packages"
