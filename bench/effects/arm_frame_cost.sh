#!/usr/bin/env bash
# ARM instructions of one frame of every built effect at the clocks 1, 10%, 50%, 90% and the
# last, and of sdlRotoZoom at the benchmark's two zooms, on qemu-user's ARMv5TE core without
# VFP (pxa250, the handheld's instruction set), beside the budget of a 30 fps frame on the
# 200 MHz handheld (6.7 M cycles). An instruction is not a cycle (loads stall, multiplies take
# longer), so the share of the budget is a floor.
# --check: fails when any frame passes a quarter of the budget (1.67 M), or when the counting
# itself is off (the calibration loop, a count missing).
# Counting: qemu logs each translation block's instructions when it translates it and the
# block's address each time it runs (chaining off, so every run is logged); the sum between two
# of frame_count's frame marks is one frame (bench/arm_count.awk). Deterministic, unlike a
# timing. The loader's code is left out of the log, as it runs only at start-up. Runs the
# counts on every core.
# Usage: bench/effects/arm_frame_cost.sh [--check] [cross build folder, default build-armel]
set -euo pipefail
check=false
if [ "${1:-}" = --check ]; then check=true; shift; fi
build=${1:-build-armel}
sysroot=${DOVA_ARMEL_SYSROOT:-/var/cache/dova/armel-sysroot}
clocks=(1 10% 50% 90% last)
budget=6666667 # 200 MHz / 30 fps
limit=1666666  # a quarter of it: the rest is for the picture's change and the system
tool="$build/bench/frame_count"
[ -x "$tool" ] || { echo "no $tool: run scripts/arm-build first" >&2; exit 1; }

run() { qemu-arm-static -cpu pxa250 -L "$sysroot" "$@"; }
read -r range < <(run "$tool" loader)
lo=$((16#${range%-*})) hi=$((16#${range#*-}))
filter=$(printf '0x1000..0x%x,0x%x..0xffffffff' $((lo - 1)) "$hi")

# The instructions between consecutive frame marks of one frame_count run, then a "|" and
# frame_count's own output.
count() {
  local out
  out=$(mktemp)
  run -d in_asm,exec,nochain -dfilter "$filter" "$tool" "$@" 2>&1 >"$out" |
    awk -v mark=frameMark -f "$(dirname "$0")/../arm_count.awk"
  echo " | $(tr '\n' ' ' <"$out")"
  rm -f "$out"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=0
queue() { # name, then frame_count arguments
  local name=$1
  shift
  count "$@" >"$work/$name" &
  jobs=$((jobs + 1))
  if [ "$jobs" -ge "$(nproc)" ]; then wait -n; jobs=$((jobs - 1)); fi
}
queue calibration loop 1000000
queue roto1 rotozoom 0.5 1.0 2
queue roto2 rotozoom 2.0 2.0 2
plugins=()
# One run per effect, two passes at each clock: the second is counted, as the first may still
# pay for SDL's first blit between two surfaces.
for so in "$build"/plugins/*.so; do
  name=$(basename "$so" .so)
  plugins+=("$name")
  queue "$name" "$so" 2 "${clocks[@]}"
done
wait

failed=0
last() { # the last count of a run
  local counts
  read -r -a counts < <(cut -d '|' -f 1 "$work/$1")
  echo "${counts[-1]}"
}
calib=$(last calibration)
echo "Counting check: $calib counted for a loop of 2000000 instructions"
# The loop's entry adds a few instructions; anything further off means the log changed form.
[[ "$calib" =~ ^[0-9]+$ ]] && [ "$calib" -ge 2000000 ] && [ "$calib" -le 2000016 ] || failed=1
printf 'ARM instructions per frame (pxa250); limit %d, a quarter of a 30 fps frame at 200 MHz\n' "$limit"
printf '%-24s %11s %11s %11s %11s %11s %7s\n' "frame of" "clock 1" "10%" "50%" "90%" "last" "worst"
# label, then counts ("?" for none); "!" marks a count over the limit
row() {
  local label=$1 worst=0 cells="" n
  shift
  for n in "$@"; do
    if [[ "$n" =~ ^[0-9]+$ ]]; then
      [ "$n" -gt "$worst" ] && worst=$n
      [ "$n" -gt "$limit" ] && { n="!$n"; failed=1; }
    else
      failed=1
    fi
    cells+=$(printf ' %11s' "$n")
  done
  printf '%-24s%s %6.1f%%\n' "$label" "$cells" "$(awk -v w="$worst" -v b="$budget" 'BEGIN { print 100 * w / b }')"
}
row "sdlRotoZoom 0.5x, 1 rad" "$(last roto1)"
row "sdlRotoZoom 2x, 2 rad" "$(last roto2)"
for name in "${plugins[@]}"; do
  # Stretches between marks: a clock's second pass, then the way to the next clock's first
  # pass's end, and so on.
  read -r -a stretches < <(cut -d '|' -f 1 "$work/$name")
  counts=()
  for i in "${!clocks[@]}"; do counts+=("${stretches[$((2 * i))]:-?}"); done
  row "$name" "${counts[@]}"
done
echo "(worst: the largest count of the row as a share of the whole 6.7 M frame budget)"
if $check && [ "$failed" != 0 ]; then
  echo "arm_frame_cost: a frame passes the limit, or the counting is off" >&2
  exit 1
fi
