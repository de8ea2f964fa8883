#!/usr/bin/env bash
# Instructions per destination pixel of sdlRotoZoom (320x240 onto 320x240) under callgrind, at
# zoom 0.5 angle 1.0 and zoom 2.0 angle 2.0, and of the plain per-pixel form as the baseline.
# Usage: bench/effects/count_rotozoom.sh [build folder] [keepBackground 0|1]
set -euo pipefail
build=${1:-build}
keep=${2:-1}
calls=20
out=$(mktemp)
count() { # function to count, then the form and the zoom and angle for rotozoom_count
    local function=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect="$function" "$build/bench/rotozoom_count" "$calls" "$keep" "$@" 2>/dev/null
    callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
for setting in "0.5 1.0" "2.0 2.0"; do
    set -- $setting
    clipped=$(count 'sdlRotoZoom(*' span "$1" "$2")
    plain=$(count '*plainRotoZoom*' plain "$1" "$2")
    awk -v a="$clipped" -v b="$plain" -v c="$calls" -v z="$1" -v r="$2" 'BEGIN {
        printf "zoom %s angle %s: sdlRotoZoom %.2f, plain per-pixel form %.2f instructions per destination pixel\n",
            z, r, a / (c * 76800), b / (c * 76800) }'
done
rm -f "$out"
