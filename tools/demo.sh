#!/bin/sh
# The end of `make`: the kelvo command lists a sample disk that the image
# builder makes, then the same listing is taken through both Windows DLLs
# under Wine and compared.
set -eu
build=$(cd "$1" && pwd) dist=$(cd "$2" && pwd)
sample="$build/sample/kelvo-sample.msa"
mkdir -p "$build/sample"
"$build/tests/make_sample" "$sample"
echo
"$dist/kelvo" list "$sample"
if command -v wine >/dev/null 2>&1 && [ -f "$dist/win32/kelvo.exe" ]; then
    . "$(dirname "$0")/wine_env.sh" "$build"
    "$dist/kelvo" list --json "$sample" > "$build/sample/linux.json"
    for width in 32 64; do
        "$(wine_loader $width)" "$dist/win$width/kelvo.exe" list --json "$sample" 2>/dev/null | tr -d '\r' \
            > "$build/sample/win$width.json" || true
        if cmp -s "$build/sample/linux.json" "$build/sample/win$width.json"; then
            echo "win$width/kelvo.exe with kelvo.wcx$( [ $width = 64 ] && echo 64): the same listing under Wine"
        else
            echo "win$width/kelvo.exe under Wine: listing differs (see $build/sample/win$width.json)"
        fi
    done
fi
