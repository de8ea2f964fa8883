#!/usr/bin/env bash
# ARM instructions per frame of every built effect at several clock values, and of
# sdlRotoZoom, beside the budget of a 30 fps frame on the 200 MHz handheld (6.7 M cycles).
# Counts come from qemu-user's trace of one instruction per translation block: the lines
# between two of frame_count's frame marks. The loader's code is left out of the trace, as
# it runs only at start-up. An instruction is not a cycle (loads stall, multiplies take
# longer), so the share of the budget is a floor. Runs each count on its own core.
# Usage: bench/effects/arm_frame_cost.sh [cross build folder, default build-armel]
set -euo pipefail
build=${1:-build-armel}
sysroot=${DOVA_ARMEL_SYSROOT:-/var/cache/dova/armel-sysroot}
percents=(10 50 90)
budget=6666667 # 200 MHz / 30 fps
tool="$build/bench/frame_count"
[ -x "$tool" ] || { echo "no $tool: run scripts/arm-build first" >&2; exit 1; }

run() { qemu-arm-static -L "$sysroot" "$@"; }
read -r range < <(run "$tool" loader)
lo=$((16#${range%-*})) hi=$((16#${range#*-}))
filter=$(printf '0x1000..0x%x,0x%x..0xffffffff' $((lo - 1)) "$hi")

# Mean trace lines between consecutive frame marks of one frame_count run; prints
# "<instructions> <frame_count's own output>".
count() {
  local out
  out=$(mktemp)
  run -singlestep -d exec,nochain -dfilter "$filter" "$tool" "$@" 2>&1 >"$out" | awk '
    /^Trace/ { if ($NF == "frameMark") { if (!in_mark) { n++; at[n] = lines } in_mark = 1 }
               else { in_mark = 0; lines++ } }
    END { if (n < 2) print "?"; else printf "%d", (at[n] - at[1]) / (n - 1) }'
  echo " $(tr '\n' ' ' <"$out")"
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
queue rotozoom rotozoom 2
plugins=()
for so in "$build"/plugins/*.so; do
  name=$(basename "$so" .so)
  plugins+=("$name")
  for p in "${percents[@]}"; do queue "$name.$p" "$so" "$p" 2; done
done
wait

read -r calib _ <"$work/calibration"
echo "Counting check: $calib traced for a loop of 2000000 instructions"
printf '%-24s %-14s %14s %10s\n' "frame of" "clock" "instructions" "of 6.7 M"
row() { # label clock instructions
  awk -v l="$1" -v c="$2" -v n="$3" -v b="$budget" 'BEGIN {
    printf "%-24s %-14s %14s %9.1f%%\n", l, c, n, 100 * n / b }'
}
read -r n _ <"$work/rotozoom"
row "sdlRotoZoom 0.5x, 1 rad" "-" "$n"
for name in "${plugins[@]}"; do
  for p in "${percents[@]}"; do
    read -r n full value <"$work/$name.$p"
    row "$name" "$value/$full" "$n"
  done
done
