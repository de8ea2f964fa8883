#!/usr/bin/env bash
# Instructions of a change's picture path under callgrind, as ratios to IMG_Load of the same
# file: the slideshow's path, the full ScaledImage path it replaced, convert and scale alone
# (of a picture IMG_Load decoded before counting), and the decoding library's own decode
# (floor_count: libjpeg at the reduction the show chooses, libpng's rows untransformed), with
# the shown path over that floor. The pictures are arm_picture_cost.sh's, drawn by
# bench/draw_pictures.sh in a folder of this run's own. The counts run on every core; about
# two minutes on an 8-core machine.
# Usage: bench/count_picture.sh [build folder]
set -euo pipefail
here=$(dirname "$0")
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=(photo12.jpg photo24.jpg plasma12.jpg png12-8bit.png png12-16bit.png png1000.png plasma640.jpg)
"$here/draw_pictures.sh" "$work" "${names[@]}"

# count, tool and its arguments: the count in work/COUNT, empty when the tool fails.
count() {
    local name=$1 tool=$2
    shift 2
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" --collect-atstart=no \
        --toggle-collect='*countedLoad*' "$build/bench/$tool" "$@" >/dev/null 2>&1 || true
    { callgrind_annotate "$work/$name.callgrind" 2>/dev/null || true; } \
        | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }' >"$work/$name"
}
. "$here/jobqueue.sh"
ways=(imgload shown plain convert)
for i in "${!names[@]}"; do
    file=$work/${names[$i]}
    for way in "${ways[@]}"; do queue count "$way$i" picture_count "$way" "$file"; done
    queue count "floor$i" floor_count "$file"
done
wait

echo "instructions as ratios to IMG_Load of the same file (shown/floor: the shown path over the library's own decode):"
printf '  %-16s %10s %8s %8s %14s %8s %12s\n' picture IMG_Load shown plain convert+scale floor shown/floor
failed=0
for i in "${!names[@]}"; do
    awk -v f="${names[$i]}" -v b="$(cat "$work/imgload$i")" -v s="$(cat "$work/shown$i")" \
        -v p="$(cat "$work/plain$i")" -v c="$(cat "$work/convert$i")" -v l="$(cat "$work/floor$i")" 'BEGIN {
        if (b <= 0 || s <= 0 || p <= 0 || c <= 0 || l <= 0) { printf "  %-16s a count is missing\n", f; exit 1 }
        printf "  %-16s %9.0fM %7.3fx %7.3fx %13.3fx %7.3fx %11.3fx\n", f, b / 1e6, s / b, p / b, c / b, l / b, s / l }' \
        || failed=1
done
exit "$failed"
