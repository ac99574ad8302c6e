#!/bin/sh
# A shipped binary of the optimised build is stripped, names "<file name>.debug" in its GNU
# debug link, and that file beside it holds the debug information.
#   check_debug_info.sh <objdump> <binary...>
set -eu
tool="$1"
shift

sections() { "$tool" -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }

status=0
for binary in "$@"; do
    debug="$binary.debug"
    if sections "$binary" | grep -q '^\.debug_'; then
        echo "$binary still carries debug sections"
        status=1
    fi
    # The link holds the file name, NUL-terminated, then padding and a checksum.
    name=$("$tool" -s -j .gnu_debuglink "$binary" 2>/dev/null | awk '
        /^ [0-9a-f]+ / { for (i = 2; i <= 5; i++) if ($i ~ /^[0-9a-f]+$/) hex = hex $i }
        END {
            digits = "0123456789abcdef"
            for (j = 1; j < length(hex); j += 2) {
                v = (index(digits, substr(hex, j, 1)) - 1) * 16 + index(digits, substr(hex, j + 1, 1)) - 1
                if (v == 0) break
                name = name sprintf("%c", v)
            }
            print name
        }')
    if [ "$name" != "$(basename "$debug")" ]; then
        echo "$binary: debug link names '$name', expected '$(basename "$debug")'"
        status=1
    fi
    if [ ! -f "$debug" ]; then
        echo "$binary: no $debug beside it"
        status=1
    elif ! sections "$debug" | grep -q '^\.debug_info$'; then
        echo "$debug holds no .debug_info: was the binary built with -g?"
        status=1
    fi
    [ $status -ne 0 ] || echo "$binary: stripped, debug information in $(basename "$debug")"
done
exit $status
