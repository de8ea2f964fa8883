#!/usr/bin/env bash
# Instructions per destination pixel of sdlRotoZoom (zoom 0.5, angle 1.0, 320x240) under
# callgrind, and of the plain per-pixel form as the baseline.
# Usage: bench/effects/count_rotozoom.sh [build folder] [keepBackground 0|1]
set -euo pipefail
build=${1:-build}
keep=${2:-1}
calls=20
out=$(mktemp)
count() { # function to count, then extra arguments for rotozoom_count
    local function=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect="$function" "$build/bench/rotozoom_count" "$calls" "$keep" "$@" 2>/dev/null
    callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}
clipped=$(count 'sdlRotoZoom*')
plain=$(count '*plainRotoZoom*' plain)
rm -f "$out"
awk -v a="$clipped" -v b="$plain" -v c="$calls" 'BEGIN {
    printf "sdlRotoZoom: %.2f instructions per destination pixel\n", a / (c * 76800)
    printf "plain per-pixel form: %.2f instructions per destination pixel\n", b / (c * 76800) }'
