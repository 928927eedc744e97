#!/bin/sh
# Each plug-in build exports exactly the names of the export list, and the
# Windows DLLs import system DLLs only.
# usage: check_exports.sh DIST_DIR EXPORTS_DEF
set -eu
dist=$1 def=$2
want=$(grep -v EXPORTS "$def" | tr -d ' \r' | grep . | sort)
status=0

got=$(nm -D --defined-only "$dist/linux/kelvo.wcx" | awk '{print $3}' | sort)
[ "$got" = "$want" ] || { echo "linux exports differ:"; echo "$got"; status=1; }

for dll in kelvo.wcx kelvo.wcx64; do
    table=$(objdump -p "$dist/$dll")
    got=$(echo "$table" | sed -n '/Name Pointer\] Table/,/^$/p' |
          grep -v 'Name Pointer' | sed -n 's/.*\] //p' | sort)
    [ "$got" = "$want" ] || { echo "$dll exports differ:"; echo "$got"; status=1; }
    imports=$(echo "$table" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    for lib in $imports; do
        case $lib in
            kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|api-ms-win-*) ;;
            *) echo "$dll imports a non-system DLL: $lib"; status=1 ;;
        esac
    done
done
[ $status = 0 ] && echo "exports and imports as expected"
exit $status
