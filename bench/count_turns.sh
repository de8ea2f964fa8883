#!/usr/bin/env bash
# Instructions of the slideshow's picture path under callgrind for pictures made upright by
# their camera's tag or turned by the setting, as ratios to the same picture untagged and
# unturned: a 12 MP plasma JPEG and an 8-bit PNG from bench/draw_pictures.sh, tagged as
# picture_bench tags them, in a folder of this run's own.
# Usage: bench/count_turns.sh [build folder]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
out=$work/callgrind.out
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/draw_pictures.sh" "$work" plasma12.jpg png12-8bit.png
mv "$work/plasma12.jpg" "$work/4000x3000.jpg"
mv "$work/png12-8bit.png" "$work/4000x3000.png"
for tag in 2 3 6 8; do
    "$(dirname "$0")/tag_picture.py" "$work/4000x3000.jpg" "$work/4000x3000_tag$tag.jpg" "$tag"
done
"$(dirname "$0")/tag_picture.py" "$work/4000x3000.png" "$work/4000x3000_tag6.png" 6
count() { # file orientation
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='*countedLoad*' "$build/bench/picture_count" shown "$1" "$2" 2>/dev/null
    callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
echo "instructions as ratios to the same picture untagged and unturned:"
for kind in jpg png; do
    base=$(count "$work/4000x3000.$kind" 0)
    for c in tag0:1 tag2:0 tag3:0 tag6:0 tag8:0 tag6:1; do
        tag=${c%:*} orientation=${c#*:}
        file=$work/4000x3000_$tag.$kind
        [ "$tag" = tag0 ] && file=$work/4000x3000.$kind
        [ -s "$file" ] || continue  # only some of the PNG cases are tagged, as in picture_bench
        n=$(count "$file" "$orientation")
        awk -v k="$kind" -v c="$tag/o$orientation" -v b="$base" -v n="$n" \
            'BEGIN { printf "  %s %-10s %.0fM  %.4fx\n", k, c, n / 1e6, n / b }'
    done
done
