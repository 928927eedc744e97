#!/bin/sh
# Shows the three builds at work on a sample disk made by the image builder:
# each build probes and opens it and lists what it holds.
set -eu
build=$(cd "$1" && pwd) dist=$(cd "$2" && pwd) hosts=$(cd "$3" && pwd)
sample="$build/sample"
rm -rf "$sample"
mkdir -p "$sample/out"
"$build/tests/make_fixtures" "$sample" >/dev/null
image="$sample/dd720.msa"
export WINEDEBUG=-all WINEPREFIX="$build/wineprefix"
show() {
    echo "== $1"
    grep -E "^(caps|  probe|  open|  end)|^  entry [^ ]*\\\\(AUTO|README|GAMES\\\\GAME)" | sed 's/ fnv=.*//'
}
"$build/tests/wcx_host" "$dist/linux/kelvo.wcx" "$sample/out" "$image" | show "Linux plug-in (dist/linux/kelvo.wcx)"
if command -v wine >/dev/null 2>&1; then
    wine "$hosts/wcx_host32.exe" "$dist/kelvo.wcx" "$sample/out" "$image" 2>/dev/null | tr -d '\r' |
        show "32-bit Windows plug-in under Wine (dist/kelvo.wcx)"
    "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$hosts/wcx_host64.exe" "$dist/kelvo.wcx64" \
        "$sample/out" "$image" 2>/dev/null | tr -d '\r' |
        show "64-bit Windows plug-in under Wine (dist/kelvo.wcx64)"
fi
