#!/usr/bin/env bash
# Peak resident memory (VmHWM) of the real dova under Xvfb showing a folder of 12 MP JPEGs,
# changing picture every second until it has read every picture `rounds` times.
# Usage: bench/peak_memory.sh [run folder, default build/] [rounds, default 2]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-2}
work=$(mktemp -d -t dova-peak.XXXXXX)
pics=$work/pictures
cleanup() { kill -9 "${dova:-0}" 2>/dev/null || true; kill "${xvfb:-0}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$pics"
# On one thread, as bench/draw_pictures.sh draws, for the same bytes on every machine.
for seed in 1 2 3 4; do
  MAGICK_THREAD_LIMIT=1 convert -size 4000x3000 -seed "$seed" plasma: -quality 90 "$pics/p$seed.jpg"
done
total=$(cat "$pics"/*.jpg | wc -c)

# A private run folder: no transition, a change every second (the shortest delay), "Fit best".
ln -s "$run/dova" "$run/Vera.ttf" "$run/plugins" "$work/"
printf '%s\n1000\n2\n1\n1\n0\n0\n' "$pics" > "$work/dova.cfg"

exec 5>"$work/displaynum"
Xvfb -displayfd 5 -screen 0 640x480x24 -noreset -nolisten tcp 2>/dev/null & xvfb=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/displaynum" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/displaynum")
(cd "$work" && exec ./dova 2>"$work/stderr") & dova=$!

win=""
for _ in $(seq 200); do
  win=$(xdotool search --classname '^dova$' 2>/dev/null | head -n1 || true); [ -n "$win" ] && break; sleep 0.1
done
[ -n "$win" ] || { echo "peak_memory: dova opened no window" >&2; exit 1; }

# Bytes the program has read stand for the pictures it has decoded. The menu throws away
# keys that come before it is up, so Return goes again until the show reads pictures.
read_bytes() { awk '/^rchar/ { print $2 }' "/proc/$dova/io"; }
menu=$(read_bytes)
for _ in $(seq 30); do
  xdotool windowfocus --sync "$win" key Return
  sleep 1
  [ "$(read_bytes)" -gt $((menu + total / 4)) ] && break
done
for _ in $(seq 1200); do
  [ "$(read_bytes)" -ge $((menu + rounds * total)) ] && break
  sleep 0.1
done
shown=$(awk -v r="$(($(read_bytes) - menu))" -v t="$total" 'BEGIN { printf "%.1f", 4 * r / t }')
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$dova/status")
echo "pictures decoded (from bytes read): about $shown of 4x 4000x3000 JPEG"
echo "peak resident memory (VmHWM): $((hwm / 1024)) MB ($hwm kB)"
