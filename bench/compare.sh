#!/bin/sh
# Whole-process comparison, in one run on the same images: `kelvo list`
# against `mdir -/ -a`, `kelvo extract` against `mcopy -s` and against
# `cp -r` of the already-extracted tree (the cost of creating the same
# files). hyperfine takes warm-up runs and reports medians; the ratios and
# the machine they were measured on go to bench/RESULTS.md.
# usage: compare.sh BUILD_DIR DIST_DIR
set -eu
build=$(cd "$1" && pwd) dist=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v hyperfine >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q hyperfine >/dev/null
    else
        echo "bench/compare.sh needs hyperfine (apt-get install hyperfine)" >&2
        exit 1
    fi
fi
work="$build/compare"
rm -rf "$work"
mkdir -p "$work/disks"
"$build/bench/make_full_disks" "$work/disks"
export MTOOLS_SKIP_CHECK=1

median() {  # median seconds of the first command in a hyperfine CSV
    awk -F, 'NR == 2 {print $4}' "$1"
}

bench() {  # bench NAME PREPARE COMMAND; commands run without a shell, output discarded
    hyperfine -N --style none --warmup 3 --min-runs 15 --prepare "$2" --export-csv "$work/$1.csv" "$3" \
        >/dev/null 2>&1
    median "$work/$1.csv"
}

rows=""
for disk in ss360 dd720 hd1440 ed2880; do
    st="$work/disks/$disk.st"
    msa="$work/disks/$disk.msa"
    # A reference tree made once, for cp -r.
    "$dist/kelvo" extract "$st" -C "$work/tree-$disk" >/dev/null
    files=$(find "$work/tree-$disk" -type f | wc -l)
    clean="rm -rf '$work/out'"
    fresh="sh -c \"rm -rf '$work/out' && mkdir '$work/out'\""
    list_k=$(bench "list-kelvo-$disk" true "'$dist/kelvo' list '$st'")
    list_km=$(bench "list-kelvo-msa-$disk" true "'$dist/kelvo' list '$msa'")
    list_m=$(bench "list-mdir-$disk" true "mdir -/ -a -i '$st' ::")
    ext_k=$(bench "extract-kelvo-$disk" "$clean" "'$dist/kelvo' extract '$st' -C '$work/out'")
    ext_km=$(bench "extract-kelvo-msa-$disk" "$clean" "'$dist/kelvo' extract '$msa' -C '$work/out'")
    ext_m=$(bench "extract-mcopy-$disk" "$fresh" "mcopy -s -n -m -i '$st' ::* '$work/out/'")
    ext_c=$(bench "extract-cp-$disk" "$clean" "cp -r '$work/tree-$disk' '$work/out'")
    rows="$rows$(awk -v d="$disk" -v f="$files" -v lk="$list_k" -v lkm="$list_km" -v lm="$list_m" \
        -v ek="$ext_k" -v ekm="$ext_km" -v em="$ext_m" -v ec="$ext_c" 'BEGIN {
        printf "| %s | %d | %.2f | %.2f | %.2f | **%.2f** | %.2f | %.2f | %.2f | %.2f | **%.2f** | **%.2f** |\n",
            d, f, lk * 1000, lkm * 1000, lm * 1000, lk / lm, ek * 1000, ekm * 1000, em * 1000, ec * 1000, ek / ec, ek / em }')
"
done

cpu=$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)
{
    echo "# Benchmark results"
    echo
    echo "Made by \`make bench\` (bench/compare.sh) on $(date -u '+%Y-%m-%d %H:%M UTC'):"
    echo "$(uname -srm), $(nproc) cores ($cpu), $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo) memory;"
    echo "kelvo $("$dist/kelvo" --version | cut -d' ' -f2), $(mdir --version 2>/dev/null | head -1), $(hyperfine --version)."
    echo
    echo "Medians of at least 15 runs after 3 warm-up runs, in milliseconds, whole processes."
    echo "Full disks of each geometry (about 95% full). mtools reads the raw images only."
    echo
    echo "| disk | files | kelvo list .st | kelvo list .msa | mdir -/ -a | list ratio (goal <= 0.8) | kelvo extract .st | kelvo extract .msa | mcopy -s | cp -r | vs cp -r (goal <= 1.2) | vs mcopy (goal <= 0.8) |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
    printf "%s" "$rows"
    echo
    echo "In-process figures (probe, open+list+close, extract-all, MSA decoding, and the fread and memcpy floors) come from \`build/linux/bench/plugin_bench\`, run by \`make bench\` too."
} > "$here/RESULTS.md"
cat "$here/RESULTS.md"
