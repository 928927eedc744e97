#!/bin/sh
# The kelvo command of each build (native with the Linux plug-in, and the
# 32- and 64-bit kelvo.exe with their DLLs under Wine) on the same images:
# the JSON listings and the extracted trees, with their times, must match.
# usage: kelvo_builds.sh MAKE_FIXTURES DIST_DIR WORK_DIR
set -eu
make_fixtures=$1 dist=$2 work=$3
rm -rf "$work"
mkdir -p "$work/fixtures"
"$make_fixtures" "$work/fixtures"
. "$(dirname "$0")/../../tools/wine_env.sh" "$(dirname "$work")"

run() {  # run BUILD ARGS...
    build=$1; shift
    case $build in
        linux) "$dist/kelvo" "$@" ;;
        win32|win64) "$(wine_loader "${build#win}")" "$dist/$build/kelvo.exe" "$@" 2>/dev/null ;;
    esac
}

tree() {  # a listing of an extracted tree: path, size, modification time, checksum
    (cd "$1" && find . -type f -printf '%P %s %T@ ' -exec cksum {} \; | awk '{print $1, $2, $3, $4}' | sort)
}

status=0
images=0
files=0
for image in "$work"/fixtures/*; do
    name=$(basename "$image")
    for build in linux win32 win64; do
        run $build list --json "$image" | tr -d '\r' > "$work/$name.$build.json" || true
        mkdir -p "$work/out/$name.$build"
        run $build extract "$image" -C "$work/out/$name.$build" > /dev/null || true
        tree "$work/out/$name.$build" > "$work/$name.$build.tree"
    done
    for build in win32 win64; do
        for kind in json tree; do
            if ! cmp -s "$work/$name.linux.$kind" "$work/$name.$build.$kind"; then
                echo "$name: $build $kind differs from the Linux build's"
                diff "$work/$name.linux.$kind" "$work/$name.$build.$kind" | head -5
                status=1
            fi
        done
    done
    images=$((images + 1))
    files=$((files + $(wc -l < "$work/$name.linux.tree")))
done
grep -q '"path": "/AUTO/START.PRG"' "$work/dd720.msa.linux.json" || { echo "listing is empty"; status=1; }
echo "compared $images images and $files extracted files across three builds"
exit $status
