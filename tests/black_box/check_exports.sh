#!/bin/sh
# Compares the names a library exports with the expected set, exactly.
#   check_exports.sh elf <nm> <library.so> <name...>
#   check_exports.sh pe <objdump> <library.dll> <name...>
# A PE export reachable only by ordinal has no name, so the address table's entry count
# must also equal the number of names.
set -eu
format="$1"
tool="$2"
library="$3"
shift 3

expected=$(printf '%s\n' "$@" | sort)
case "$format" in
elf)
    listing=$("$tool" -D --defined-only "$library")
    actual=$(printf '%s\n' "$listing" | awk 'NF { sub(/@.*/, "", $NF); print $NF }' | sort)
    ;;
pe)
    listing=$("$tool" -p "$library")
    actual=$(printf '%s\n' "$listing" |
        awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
             names && NF == 0 { names = 0 }
             names { print $NF }' | sort)
    addresses=$(printf '%s\n' "$listing" |
        awk '/^Export Address Table -- Ordinal Base/ { table = 1; next }
             table && NF == 0 { table = 0 }
             table { count++ }
             END { print count + 0 }')
    names=$(printf '%s\n' "$actual" | grep -c . || true)
    if [ "$addresses" -ne "$names" ]; then
        echo "$library: $addresses exported addresses but $names exported names"
        exit 1
    fi
    ;;
*)
    echo "unknown format $format"
    exit 2
    ;;
esac

if [ "$actual" != "$expected" ]; then
    echo "$library exports:"
    printf '%s\n' "$actual"
    echo "expected exactly:"
    printf '%s\n' "$expected"
    exit 1
fi
echo "$library exports exactly: $(printf '%s ' $actual)"
