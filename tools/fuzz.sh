#!/bin/sh
# Runs both fuzz targets side by side for the given number of seconds each,
# from seeds made by the image builder (every geometry, plain and coded MSA)
# and the real-world images when they are present. Any crash, sanitizer
# report, timeout or memory-limit hit fails the run and leaves its input in
# the fuzz build folder.
# usage: fuzz.sh FUZZ_BUILD_DIR MAKE_FIXTURES SECONDS [REAL_IMAGES_DIR]
set -eu
build=$(cd "$1" && pwd) make_fixtures=$2 seconds=$3 real=${4:-}
here=$(cd "$(dirname "$0")/.." && pwd)
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/st" "$seeds/msa" "$build/corpus/st" "$build/corpus/msa" "$build/artifacts"
"$make_fixtures" "$seeds/st" --tiny
mv "$seeds/st"/*.msa "$seeds/msa/"
if [ -n "$real" ] && [ -d "$real" ]; then
    for f in "$real"/*; do
        case $(echo "$f" | tr 'A-Z' 'a-z') in
            *.st) cp "$f" "$seeds/st/" ;;
            *.msa) cp "$f" "$seeds/msa/" ;;
        esac
    done
    chmod u+w "$seeds"/st/* "$seeds"/msa/*
fi

# The memory limit is for what the plug-in holds; AddressSanitizer's own
# quarantine of freed blocks (256 MB by default) is kept small beside it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"
pids=""
for kind in st msa; do
    "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=2 -max_len=3000000 \
        -dict="$here/fuzz/kelvo.dict" -artifact_prefix="$build/artifacts/$kind-" -print_final_stats=1 \
        "$build/corpus/$kind" "$seeds/$kind" > "$build/fuzz-$kind.log" 2>&1 &
    pids="$pids $!"
done
status=0
for pid in $pids; do wait "$pid" || status=1; done
for kind in st msa; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$kind.log")
    echo "fuzz_$kind: ${runs:-?} executions in ${seconds}s"
    if grep -qE "ERROR: |SUMMARY: |Test unit written|timeout|out-of-memory" "$build/fuzz-$kind.log"; then
        grep -E "ERROR: |SUMMARY: |Test unit written" "$build/fuzz-$kind.log" | head -5
        status=1
    fi
done
[ $status = 0 ] && echo "fuzzing found nothing"
exit $status
