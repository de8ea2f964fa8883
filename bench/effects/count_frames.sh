#!/usr/bin/env bash
# Instructions per frame of every built effect under callgrind, one pass at each clock of a
# 1% grid of its full scale (STEP%, or every clock with 0), as multiples of one plain
# full-frame blit counted the same way: counts, which hold on a busy machine where times swing.
# Prints one line per effect (worst multiple and its clock, then the multiple at each clock)
# and, with --keep DIR, leaves each effect's "clock instructions" lines in DIR/NAME.
# Each frame is what callgrind gathers between two calls of frame_count's frameMark.
# Usage: bench/effects/count_frames.sh [--keep DIR] [build folder, default build] [STEP, default 1]
set -euo pipefail
keep=""
if [ "${1:-}" = --keep ]; then keep=$2; shift 2; fi
build=${1:-build}
step=${2:-1}
tool="$build/bench/frame_count"
[ -x "$tool" ] || { echo "no $tool: run scripts/build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A name, then frame_count's arguments: the instructions between consecutive marks, one number
# a line (the first dump holds the start-up, before the first mark); what frame_count printed
# is left in work/NAME.printed.
count() {
  local out="$work/cg.$1"
  valgrind --tool=callgrind --dump-before=frameMark --callgrind-out-file="$out" "$tool" "${@:2}" \
    >"$work/$1.printed" 2>/dev/null
  for ((i = 2; ; i++)); do
    [ -f "$out.$i" ] || break
    awk '/^totals:/ { print $2 }' "$out.$i"
  done
}
blit=$(count blit blit 2 | tail -n 1)
echo "plain 320x240 blit: $blit instructions"
[ "$step" = 0 ] && grid=() || grid=("$step%")
for so in "$build"/plugins/*.so; do
  name=$(basename "$so" .so)
  counts=$(count "$name" "$so" every "${grid[@]}")
  read -r -a clocks <"$work/$name.printed"
  paste -d ' ' <(printf '%s\n' "${clocks[@]:1}") <(echo "$counts") >"$work/$name"
  [ -n "$keep" ] && mkdir -p "$keep" && cp "$work/$name" "$keep/$name"
  awk -v blit="$blit" -v name="$name" '
    { r = $2 / blit; line = line sprintf(" %s:%.2f", $1, r); if (r > worst) { worst = r; at = $1 } }
    END { printf "%-14s worst %.2fx at clock %s;%s\n", name, worst, at, line }' "$work/$name"
done
