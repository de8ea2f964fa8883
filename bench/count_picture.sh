#!/usr/bin/env bash
# Instructions of a change's picture path under callgrind, as ratios to IMG_Load of the same
# file: the slideshow's path, the full ScaledImage path it replaced, and convert and scale
# alone (of a picture IMG_Load decoded before counting). The pictures are drawn like
# picture_bench's, in a folder of this run's own.
# Usage: bench/count_picture.sh [build folder]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
out=$work/callgrind.out
trap 'rm -rf "$work"' EXIT
convert -size 4000x3000 plasma: -quality 90 "$work/4000x3000.jpg"
convert -size 640x480 plasma: -quality 90 "$work/640x480.jpg"
convert -size 4000x3000 plasma: "$work/4000x3000.png"
count() { # way, file
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='*countedLoad*' "$build/bench/picture_count" "$1" "$2" 2>/dev/null
    callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
echo "instructions as ratios to IMG_Load of the same file:"
for file in "$work/4000x3000.jpg" "$work/640x480.jpg" "$work/4000x3000.png"; do
    base=$(count imgload "$file")
    shown=$(count shown "$file")
    plain=$(count plain "$file")
    convert=$(count convert "$file")
    awk -v f="$(basename "$file")" -v b="$base" -v s="$shown" -v p="$plain" -v c="$convert" 'BEGIN {
        printf "  %-24s IMG_Load %.0fM  shown %.3fx  plain %.3fx  convert+scale %.3fx\n",
               f, b / 1e6, s / b, p / b, c / b }'
done
