#!/usr/bin/env bash
# The device's goals in one table, each checked, with the figures of this machine beside them
# for information only. The goals, in ARM instructions on qemu-user's pxa250 core (the
# handheld's instruction set) on the cross build, deterministic counts:
# - every frame of every shipped effect at every clock at most 1,666,666, a quarter of a 30 fps
#   frame at 200 MHz, and the counting's own check (bench/effects/arm_frame_cost.sh --check);
#   the spins' frames at most 670,000;
# - a change's picture path (bench/arm_picture_cost.sh): the 12 MP photo-like JPEG at most
#   450 M and 1.15x its floor (libjpeg's own decode at the chosen scale), the 24 MP one at most
#   900 M, the 8-bit 12 MP PNG at most 1.15x its floor (libpng's own rows), the 640x480 JPEG at
#   most 1.0x IMG_Load of the same file, upright and turned on its side;
# and idle, the real program's CPU share of one core here (bench/idle_cpu.sh): a picture shown
# at most 2 %, the settings menu and the no-pictures screen at rest at most 0.5 %.
# For information only: each effect's frames as multiples of a plain blit here (effects_bench,
# timings, which swing on a shared machine) and sdlRotoZoom's instructions per pixel here
# (callgrind). Ends "goals: all met", or "goals missed: ..." with status 1. About two minutes.
# Usage: bench/goals.sh [build folder, default build] [cross build folder, default build-armel]
set -euo pipefail
here=$(dirname "$0")
build=${1:-build}
arm=${2:-build-armel}
missed=()
rows=()

# goal NAME MEASURED LIMIT [SHOWN [SHOWN_LIMIT]]: a row of the table; a miss when MEASURED is
# above LIMIT or is no number at all.
goal() {
  local verdict=met
  if ! awk -v m="$2" -v l="$3" 'BEGIN { exit !(m ~ /^[0-9]+(\.[0-9]+)?$/ && m + 0 <= l + 0) }'; then
    verdict=missed
    missed+=("$1")
  fi
  rows+=("| $1 | ${4:-$2} | <= ${5:-$3} | $verdict |")
}
thousands() { awk -v n="$1" 'BEGIN { if (n !~ /^[0-9]+$/) { print "?"; exit }
  s = ""; while (length(n) > 3) { s = "," substr(n, length(n) - 2) s; n = substr(n, 1, length(n) - 3) }
  print n s }'; }
millions() { awk -v n="$1" 'BEGIN { print (n ~ /^[0-9]+$/ ? sprintf("%.1f M", n / 1e6) : "?") }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { ok = a ~ /^[0-9]+$/ && b ~ /^[0-9]+$/ && b > 0
  print ok ? sprintf("%.3f", a / b) : "?" }'; }

# Every effect's worst frame, and the spins', from arm_frame_cost's table (a "!" marks a
# frame over the limit); the counting check fails the first goal too.
arm_frames() {
  local table status=0
  table=$("$here/effects/arm_frame_cost.sh" --check "$arm" 2>&1) || status=$?
  echo "$table"
  echo
  local worst spins
  worst=$(awk '$1 !~ /^sdlRotoZoom/ && $2 ~ /^[0-9]+$/ && NF == 6 { w = $4; sub("!", "", w)
    if (w + 0 > best) { best = w + 0; at = $1 " at clock " $5 } } END { print best, at }' <<<"$table")
  spins=$(awk '$1 ~ /^spin/ && NF == 6 { w = $4; sub("!", "", w); if (w + 0 > best) best = w + 0 }
    END { print best + 0 }' <<<"$table")
  local count=${worst%% *}
  [ "$status" -eq 0 ] || count="?"
  goal "ARM frame, every effect, every clock (worst: ${worst#* })" "$count" 1666666 \
    "$(thousands "$count")" 1,666,666
  goal "ARM frame of a spin, every clock" "$spins" 670000 "$(thousands "$spins")" 670,000
}

# The picture path's counts, from arm_picture_cost's lines for scripts.
arm_pictures() {
  local lines
  lines=$("$here/arm_picture_cost.sh" "$arm" 2>&1) || true
  echo "$lines" | grep -v '^arm-picture-cost:'
  echo
  field() { awk -v name="$1" -v f="$2" '$1 == "arm-picture-cost:" && $2 == name { print $f }' <<<"$lines"; }
  goal "ARM 12 MP photo-like JPEG, shown path" "$(field photo12.jpg 4)" 450000000 \
    "$(millions "$(field photo12.jpg 4)")" "450 M"
  goal "ARM 12 MP photo-like JPEG / its floor" "$(field photo12.jpg 6)" 1.15
  goal "ARM 24 MP photo-like JPEG, shown path" "$(field photo24.jpg 4)" 900000000 \
    "$(millions "$(field photo24.jpg 4)")" "900 M"
  goal "ARM 12 MP 8-bit PNG / its floor" "$(field png12-8bit.png 6)" 1.15
  local imgload
  imgload=$(field plasma640.jpg:IMG_Load 4)
  goal "ARM 640x480 JPEG / IMG_Load" "$(ratio "$(field plasma640.jpg 4)" "$imgload")" 1.0
  goal "ARM 640x480 JPEG turned on its side / IMG_Load" \
    "$(ratio "$(field plasma640.jpg:Vertical 4)" "$imgload")" 1.0
}

idle_shares() {
  local idle
  idle=$("$here/idle_cpu.sh" "$build" 10)
  share() { awk -F': ' -v what="$1" 'index($1, what) == 1 { sub("%", "", $2); print $2 }' <<<"$idle"; }
  goal "idle: a picture shown, CPU share of one core here" "$(share "idle show")" 2 \
    "$(share "idle show")%" "2%"
  goal "idle: settings menu at rest, CPU share" "$(share "settings menu")" 0.5 \
    "$(share "settings menu")%" "0.5%"
  goal "idle: no-pictures screen at rest, CPU share" "$(share "no-pictures")" 0.5 \
    "$(share "no-pictures")%" "0.5%"
}

if [ -x "$arm/bench/frame_count" ] && [ -x "$arm/bench/picture_count" ] && [ -f "$arm/qemu_count.so" ]; then
  # The sysroot the cross build was made against, unless one is named.
  sysroot=$(sed -n 's/^DOVA_ARMEL_SYSROOT:[A-Z]*=//p' "$arm/CMakeCache.txt")
  export DOVA_ARMEL_SYSROOT=${DOVA_ARMEL_SYSROOT:-$sysroot}
  arm_frames
  arm_pictures
else
  echo "no cross build with its counters in $arm: run scripts/arm-build" >&2
  missed+=("the ARM counts (no cross build in $arm)")
fi
idle_shares

echo "For information only, on this machine (x86; timings swing on a shared machine):"
# The bench's per-clock lines; its own tables hold goals of their own, which are not these.
"$build/bench/effects_bench" --ratios-only 2>/dev/null | grep -v '^|' | grep -v '^$' || true
"$here/effects/count_rotozoom.sh" "$build" 1 || true
echo
echo "| device goal | measured | goal | |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
if [ ${#missed[@]} -gt 0 ]; then
  printf 'goals missed: %s\n' "$(IFS=';'; echo "${missed[*]}" | sed 's/;/; /g')"
  exit 1
fi
echo "goals: all met"
