#!/usr/bin/env bash
# ARM instructions of every frame of every built effect, one pass at each clock from 0 to a
# hundredth past the full scale (a late last pass reads past it), and of sdlRotoZoom at the
# benchmark's two zooms, on qemu-user's ARMv5TE core without VFP (pxa250, the handheld's
# instruction set), beside the budget of a 30 fps frame on the 200 MHz handheld (6.7 M cycles).
# An instruction is not a cycle (loads stall, multiplies take longer), so the share of the
# budget is a floor. Prints each effect's worst clock.
# --check: fails when any frame passes a quarter of the budget (1.67 M), or when the counting
# itself is off (the calibration loop, a count missing).
# --keep DIR: leaves each effect's counts in DIR/NAME, one "clock count" line per frame.
# Counting: qemu_count.so (bench/qemu_count.c, built by scripts/arm-counter) adds up the
# instructions qemu runs and writes the sum between consecutive frame marks of frame_count,
# one emulator process per effect for all its clocks. Deterministic, unlike a timing. Runs the
# effects on every core.
# Usage: bench/effects/arm_frame_cost.sh [--check] [--keep DIR] [cross build folder, default build-armel]
set -euo pipefail
check=false keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --check) check=true; shift ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
build=${1:-build-armel}
sysroot=${DOVA_ARMEL_SYSROOT:-/var/cache/dova/armel-sysroot}
budget=6666667 # 200 MHz / 30 fps
limit=1666666  # a quarter of it: the rest is for the picture's change and the system
tool="$build/bench/frame_count"
counter="$build/qemu_count.so"
[ -x "$tool" ] || { echo "no $tool: run scripts/arm-build first" >&2; exit 1; }
[ -f "$counter" ] || { echo "no $counter: run scripts/arm-counter first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# name, then frame_count's arguments: its output in work/NAME.out, the counts in work/NAME.
count() {
  local name=$1
  shift
  qemu-arm -cpu pxa250 -L "$sysroot" -plugin "$counter,out=$work/$name" "$tool" "$@" >"$work/$name.out"
}
. "$(dirname "$0")/../jobqueue.sh"
queue count calibration loop 1000000
queue count roto1 rotozoom 0.5 1.0 2
queue count roto2 rotozoom 2.0 2.0 2
plugins=()
for so in "$build"/plugins/*.so; do
  name=$(basename "$so" .so)
  plugins+=("$name")
  queue count "$name" "$so" every
done
wait

failed=0
read -r calib <"$work/calibration" || calib="?"
echo "Counting check: $calib counted for a loop of 2000000 instructions"
# The loop's entry and the mark's own system call add a few; anything further off means the
# counting changed form.
[[ "$calib" =~ ^[0-9]+$ ]] && [ "$calib" -ge 2000000 ] && [ "$calib" -le 2000016 ] || failed=1
share() { awk -v n="$1" -v b="$budget" 'BEGIN { printf "%.1f%%", 100 * n / b }'; }
printf 'ARM instructions per frame (pxa250); limit %d, a quarter of a 30 fps frame at 200 MHz\n' "$limit"
printf '%-24s %7s %11s %11s %11s %7s\n' "frame of" "frames" "median" "worst" "at clock" "worst"
for roto in "roto1 sdlRotoZoom 0.5x, 1 rad" "roto2 sdlRotoZoom 2x, 2 rad"; do
  read -r name label <<<"$roto"
  n=$(tail -n 1 "$work/$name" 2>/dev/null || true)
  [[ "$n" =~ ^[0-9]+$ ]] || { n="?"; failed=1; }
  [ "$n" != "?" ] && [ "$n" -gt "$limit" ] && failed=1
  printf '%-24s %7s %11s %11s %11s %7s\n' "$label" 1 "$n" "$n" "" "$([ "$n" = "?" ] || share "$n")"
done
for name in "${plugins[@]}"; do
  # frame_count prints the full scale, then the clock of each counted pass in order.
  read -r -a clocks <"$work/$name.out" || clocks=()
  clocks=("${clocks[@]:1}")
  paste -d ' ' <(printf '%s\n' "${clocks[@]}") "$work/$name" >"$work/$name.table"
  [ -n "$keep" ] && mkdir -p "$keep" && cp "$work/$name.table" "$keep/$name"
  # frames, median, worst, its first clock, frames over the limit, lines without a count
  read -r frames worst at over bad < <(awk -v limit="$limit" '
    NF != 2 || $2 !~ /^[0-9]+$/ { bad++; next }
    { m++; if ($2 > worst) { worst = $2; at = $1 } if ($2 > limit) over++ }
    END { printf "%d %d %s %d %d\n", m, worst, at, over, bad }' "$work/$name.table")
  median=$(sort -n -k 2,2 "$work/$name.table" | awk '{ n[NR] = $2 } END { print n[int((NR + 1) / 2)] }')
  if [ "${#clocks[@]}" -eq 0 ] || [ "$frames" -ne "${#clocks[@]}" ] || [ "$bad" -ne 0 ] \
     || [ "$over" -ne 0 ] || [ "$(wc -l <"$work/$name")" -ne "${#clocks[@]}" ]; then
    failed=1
    worst="!$worst"
  fi
  printf '%-24s %7s %11s %11s %11s %7s\n' "$name" "$frames" "$median" "$worst" "$at" "$(share "${worst#!}")"
done
echo "(frames: one at each clock; worst: the largest count as a share of the whole 6.7 M frame budget;"
echo " ! marks an effect with a frame over the limit or a count missing)"
if $check && [ "$failed" != 0 ]; then
  echo "arm_frame_cost: a frame passes the limit, or the counting is off" >&2
  exit 1
fi
