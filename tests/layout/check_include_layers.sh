#!/bin/sh
# Imports run one way: each folder of the product includes only its own headers and those of
# the floors below it, so no subsystem can come to depend on one that depends on it.
#   check_include_layers.sh SOURCE_ROOT
set -u
root=$1
status=0

check() {
    folder=$1
    shift
    allowed=$(printf '%s|' "$@")
    allowed=${allowed%|}
    offenders=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' \
        --include='*.h' --include='*.cpp' --include='*.c' "$root/$folder" |
        grep -vE "#[[:space:]]*include[[:space:]]+\"($allowed)/")
    if [ -n "$offenders" ]; then
        echo "$folder/ may include only: $*"
        echo "$offenders" | sed "s|^$root/||"
        status=1
    fi
}

check platform platform
check com platform com
check channel platform com channel
check picture platform com picture
check pipeline platform com channel picture pipeline
check server platform com channel picture pipeline server
check producer platform channel producer
exit $status
