#!/bin/sh
# The Linux plug-in in the real Double Commander: registered in a private
# configuration, it opens a sample image under Xvfb, and F5 copies one file
# out into the other panel. The copy must equal what kelvo extracts, byte
# for byte, with the entry's modification time. A screenshot of the opened
# image is kept beside the test's work files.
# usage: doublecmd_test.sh DIST_DIR MAKE_SAMPLE WORK_DIR
# exits 77 (skipped) only when the programs cannot be installed.
set -u
dist=$1 make_sample=$2 work=$3

need=""
command -v doublecmd >/dev/null 2>&1 || need="$need doublecmd-gtk"
command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
command -v xdotool >/dev/null 2>&1 || need="$need xdotool"
command -v import >/dev/null 2>&1 || need="$need imagemagick"
if [ -n "$need" ]; then
    if [ "$(id -u)" = 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $need >/dev/null 2>&1; then
        echo "installed:$need"
    else
        echo "SKIPPED: cannot install$need"
        exit 77
    fi
fi

rm -rf "$work"
mkdir -p "$work/cfg" "$work/left" "$work/right" "$work/ref"
"$make_sample" "$work/left/sample.msa" || exit 1
cat > "$work/cfg/doublecmd.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<doublecmd DCVersion="1.0.10" ConfigVersion="13">
  <Plugins>
    <WcxPlugins>
      <WcxPlugin Enabled="True">
        <ArchiveExt>msa</ArchiveExt>
        <Path>$dist/linux/kelvo.wcx</Path>
        <Flags>64</Flags>
      </WcxPlugin>
      <WcxPlugin Enabled="True">
        <ArchiveExt>st</ArchiveExt>
        <Path>$dist/linux/kelvo.wcx</Path>
        <Flags>64</Flags>
      </WcxPlugin>
    </WcxPlugins>
  </Plugins>
</doublecmd>
XML

xvfb_pid="" dc_pid=""
cleanup() {
    [ -n "$dc_pid" ] && kill "$dc_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

HOME="$work" doublecmd --config-dir="$work/cfg" -L "$work/left" -R "$work/right" >"$work/doublecmd.log" 2>&1 &
dc_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Double Commander" | head -1)
[ -n "$window" ] || { echo "Double Commander did not start"; tail "$work/doublecmd.log"; exit 1; }
sleep 3

# Without a window manager a click gives the left panel the keyboard focus.
# A slow start can swallow keystrokes, so the whole sequence is tried again.
for attempt in 1 2 3; do
    xdotool mousemove --window "$window" 150 300 click 1
    sleep 1
    xdotool key Home Down Return
    sleep 3
    import -window root "$work/opened.png"
    xdotool key End F5
    sleep 2
    xdotool key Return
    for _ in $(seq 100); do [ -s "$work/right/README.TXT" ] && break; sleep 0.1; done
    [ -s "$work/right/README.TXT" ] && break
    echo "attempt $attempt: no copy yet, trying again"
    xdotool key Escape Escape BackSpace
    sleep 2
done
sleep 1

"$dist/kelvo" extract "$work/left/sample.msa" -C "$work/ref" README.TXT >/dev/null
status=0
if ! cmp "$work/right/README.TXT" "$work/ref/README.TXT"; then
    echo "the copy Double Commander made differs from the entry (or is missing)"
    ls -la "$work/right"
    status=1
fi
copied=$(stat -c %Y "$work/right/README.TXT" 2>/dev/null || echo none)
entry=$(stat -c %Y "$work/ref/README.TXT")
if [ "$copied" != "$entry" ]; then
    echo "modification time $copied, the entry says $entry"
    status=1
fi
[ $status = 0 ] && echo "Double Commander copied README.TXT out of the image: same bytes, same time ($work/opened.png)"
exit $status
