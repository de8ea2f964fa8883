#!/usr/bin/env bash
# The transition and idle goals in one table: effect frames as multiples of a plain blit
# (bench/effects_bench, one run), sdlRotoZoom's instructions per pixel (callgrind), and the
# idle CPU share of the real program (bench/idle_cpu.sh), and the ARM instructions per frame
# when the cross build is there (bench/effects/arm_frame_cost.sh --check). Takes a few minutes.
# Exits 1 when a goal is missed, naming it. The frame ratios are timings: on a busy machine
# they swing, so a miss there is worth a second run before it is believed.
# Usage: bench/goals.sh [build folder] [cross build folder, default build-armel]
set -euo pipefail
here=$(dirname "$0")
build=${1:-build}
# The plain plug-in forms of the test tree, when built, are measured beside the shipped ones.
before=()
[ -d "$build/tests/plainplugins" ] && before=(--before="$build/tests/plainplugins")
frames=$("$build/bench/effects_bench" --ratios-only "${before[@]}" 2>/dev/null)
counts=$("$here/effects/count_rotozoom.sh" "$build" 1)
idle=$("$here/idle_cpu.sh" "$build" 10)
missed=()
ir() { # zoom: sdlRotoZoom's figure at that zoom
    awk -v z="$1" '$2 == z { sub(",", "", $6); print $6 }' <<<"$counts"
}
# Notes a miss when the measured figure is above the limit, or is no number at all.
check() { # name measured limit
    awk -v m="$2" -v l="$3" 'BEGIN { exit !(m ~ /^[0-9]+(\.[0-9]+)?$/ && m + 0 <= l + 0) }' ||
        missed+=("$1")
}
echo "$frames"
echo
echo "| measure (shipped plug-ins) | measured | goal |"
echo "|---|---|---|"
shipped=$(echo "$frames" | grep '^| ' | grep -v '^| measure' | tail -3)
echo "$shipped"
while IFS='|' read -r _ name measured goal _; do
    check "$(echo $name)" "${measured//[ x]/}" "$(tr -dc '0-9.' <<<"$goal")"
done <<<"$shipped"
low=$(ir 0.5) high=$(ir 2.0)
echo "| sdlRotoZoom Ir per pixel, zoom 0.5 angle 1 / zoom 2 angle 2 | $low / $high | <= 3.5 / <= 11 |"
check "sdlRotoZoom at zoom 0.5" "$low" 3.5
check "sdlRotoZoom at zoom 2" "$high" 11
share=$(awk -F': ' '/idle show/ { print $2 }' <<<"$idle")
echo "| idle show, CPU share of one core | $share | <= 2% |"
check "idle show" "${share%\%}" 2
echo "| no-pictures screen, CPU share of one core | $(awk -F': ' '/no-pictures/ { print $2 }' <<<"$idle") | |"
echo "| settings menu at rest, CPU share of one core | $(awk -F': ' '/settings menu/ { print $2 }' <<<"$idle") | <= 0.5% |"
arm=${2:-build-armel}
if [ -x "$arm/bench/frame_count" ]; then
    echo
    "$here/effects/arm_frame_cost.sh" --check "$arm" || missed+=("ARM instructions per frame")
fi
echo
if [ ${#missed[@]} -gt 0 ]; then
    printf 'goals missed: %s\n' "$(IFS=';'; echo "${missed[*]}" | sed 's/;/; /g')"
    exit 1
fi
echo "goals: all met"
