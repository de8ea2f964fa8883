#!/usr/bin/env bash
# Instructions of the slideshow's picture path under callgrind for pictures made upright by
# their camera's tag or turned by the setting, as ratios to the same picture untagged and
# unturned. The tagged copies are the ones picture_bench makes beside its pictures.
# Usage: bench/count_turns.sh [build folder]
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/picture_bench" --benchmark_filter='^$' >/dev/null 2>&1  # makes the pictures
count() { # file orientation
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='*countedLoad*' "$build/bench/picture_count" shown "$1" "$2" 2>/dev/null
    callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
echo "instructions as ratios to the same picture untagged and unturned:"
for kind in jpg png; do
    base=$(count "/tmp/dova_bench_4000x3000.$kind" 0)
    for c in tag0:1 tag2:0 tag3:0 tag6:0 tag8:0 tag6:1; do
        tag=${c%:*} orientation=${c#*:}
        file=/tmp/dova_bench_4000x3000_$tag.$kind
        [ "$tag" = tag0 ] && file=/tmp/dova_bench_4000x3000.$kind
        [ -s "$file" ] || continue  # picture_bench tags only some of the PNG cases
        n=$(count "$file" "$orientation")
        awk -v k="$kind" -v c="$tag/o$orientation" -v b="$base" -v n="$n" \
            'BEGIN { printf "  %s %-10s %.0fM  %.4fx\n", k, c, n / 1e6, n / b }'
    done
done
