#!/bin/sh
# Fails when a PE binary imports a DLL that a stock Windows 11 x64 does not have: a lost
# -static brings in the MinGW runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1),
# and any new dependency has to be added here on purpose.
#   check_imports.sh <objdump> <binary...>
set -eu
tool="$1"
shift

# System DLLs and the C runtime that Windows ships, in lower case.
allowed() {
    case "$1" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | ole32.dll | oleaut32.dll | \
        shell32.dll | shlwapi.dll | bcrypt.dll | mfplat.dll | mfreadwrite.dll | mf.dll | \
        mfsensorgroup.dll | d2d1.dll | dwrite.dll | windowscodecs.dll | msvcrt.dll | \
        ucrtbase.dll | api-ms-win-crt-*.dll)
        return 0
        ;;
    esac
    return 1
}

status=0
for binary in "$@"; do
    listing=$("$tool" -p "$binary") || {
        echo "$binary: $tool cannot read it"
        exit 2
    }
    # Ordinary and delay-load import tables both name their DLLs this way.
    names=$(printf '%s\n' "$listing" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' |
        tr 'A-Z' 'a-z' | sort -u)
    if [ -z "$names" ]; then
        echo "$binary: no import table found"
        status=1
        continue
    fi
    for name in $names; do
        if ! allowed "$name"; then
            echo "$binary imports $name, which a stock Windows 11 x64 does not have"
            status=1
        fi
    done
    [ $status -ne 0 ] || echo "$binary imports only system DLLs: $(printf '%s ' $names)"
done
exit $status
