#!/bin/sh
# Runs the same fixture images through the Linux plug-in natively and through
# both Windows DLLs under 32- and 64-bit Wine, with the same console host,
# and requires the three reports to be identical.
# usage: compare_builds.sh MAKE_FIXTURES NATIVE_HOST DIST_DIR TEST_HOST_DIR WORK_DIR
set -eu
make_fixtures=$1 native_host=$2 dist=$3 hosts=$4 work=$5

rm -rf "$work"
mkdir -p "$work/fixtures" "$work/out"
"$make_fixtures" "$work/fixtures"
images=$(ls "$work/fixtures"/* | sort)

"$native_host" "$dist/linux/kelvo.wcx" "$work/out" $images > "$work/linux.txt"

. "$(dirname "$0")/../../tools/wine_env.sh" "$(dirname "$work")"
status=0
for width in 32 64; do
    plugin="$dist/kelvo.wcx"
    [ "$width" = 64 ] && plugin="$dist/kelvo.wcx64"
    "$(wine_loader $width)" "$hosts/wcx_host$width.exe" "$plugin" "$work/out" $images 2>"$work/wine$width.err" |
        tr -d '\r' > "$work/win$width.txt" || true
    if ! diff -u "$work/linux.txt" "$work/win$width.txt"; then
        echo "win$width report differs from the Linux build's (stderr follows)"
        cat "$work/wine$width.err"
        status=1
    fi
done

# The reports must also say something: all exports, the caps, sound images taken.
for expect in "exports all eight" "caps 64" "image dd720.msa" "image badheader.msa"; do
    grep -q "$expect" "$work/linux.txt" || { echo "missing: $expect"; status=1; }
done
[ "$(grep -c '  probe 1' "$work/linux.txt")" -eq 8 ] || { echo "expected 8 images taken"; status=1; }
grep -c "extract=0 bytes" "$work/linux.txt" | sed 's/^/files extracted per build: /'
exit $status
