#!/bin/sh
# Stands in for objdump -p of a binary that lost -static: what the import check must refuse.
printf 'The Import Tables (interpreted .idata section contents)\n'
printf '\tDLL Name: KERNEL32.dll\n'
printf '\tDLL Name: libstdc++-6.dll\n'
