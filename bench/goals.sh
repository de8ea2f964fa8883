#!/usr/bin/env bash
# The transition and idle goals in one table: effect frames as multiples of a plain blit
# (bench/effects_bench, one run), sdlRotoZoom's instructions per pixel (callgrind), and the
# idle CPU share of the real program (bench/idle_cpu.sh), and the ARM instructions per frame
# when the cross build is there (bench/effects/arm_frame_cost.sh). Takes a few minutes.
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
ir() { # zoom: sdlRotoZoom's figure at that zoom
    awk -v z="$1" '$2 == z { sub(",", "", $6); print $6 }' <<<"$counts"
}
echo "$frames"
echo
echo "| measure (shipped plug-ins) | measured | goal |"
echo "|---|---|---|"
echo "$frames" | grep '^| ' | grep -v '^| measure' | tail -3
echo "| sdlRotoZoom Ir per pixel, zoom 0.5 angle 1 / zoom 2 angle 2 | $(ir 0.5) / $(ir 2.0) | <= 3.5 / <= 11 |"
echo "| idle show, CPU share of one core | $(awk -F': ' '/idle show/ { print $2 }' <<<"$idle") | <= 2% |"
echo "| no-pictures screen, CPU share of one core | $(awk -F': ' '/no-pictures/ { print $2 }' <<<"$idle") | |"
echo "| settings menu at rest, CPU share of one core | $(awk -F': ' '/settings menu/ { print $2 }' <<<"$idle") | <= 0.5% |"
arm=${2:-build-armel}
if [ -x "$arm/bench/frame_count" ]; then
    echo
    "$here/effects/arm_frame_cost.sh" "$arm"
fi
