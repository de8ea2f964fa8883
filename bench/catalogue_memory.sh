#!/usr/bin/env bash
# The catalogue's memory on big cards: folder trees of 10,000 and 100,000 pictures in 100
# folders (and with --million 1,000,000 in 1,000 folders), each picture a hard link to one
# small JPEG, named as cameras name them. For each tree: the scan's peak, the list kept and the
# order's peak (catalogue_memory, per 10,000 pictures); then, as root where a memory cgroup can
# be made, the whole show's peak in a group the handheld's size (the real dova under Xvfb, from
# START in its menu to the first picture shown): the group's peak (program, decoder process,
# per-picture children and their kernel memory), the program's own VmHWM, the pictures the
# scan took, and whether the kernel killed anything. Trees are made under TMPDIR, removed at
# the end. About a minute; 5 more with --million.
# Usage: bench/catalogue_memory.sh [run folder, default build/] [group limit MB, default 32] [--million]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run=$(cd "${1:-$here/build}" && pwd)
limit_mb=${2:-32}
million=false
[ "${3:-}" = --million ] && million=true
work=$(mktemp -d -t dova-catalogue.XXXXXX)
group=""
cleanup() {
  [ "${dova:-0}" -gt 0 ] && kill -9 "$dova" 2>/dev/null || true
  [ "${xvfb:-0}" -gt 0 ] && { kill -9 "$xvfb"; wait "$xvfb"; } 2>/dev/null || true
  [ -n "$group" ] && rmdir "$group" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# folders x pictures, each folder's a hard link to one copy of the picture (a file system
# allows only so many links to one file): only the names cost the card.
make_tree() {
  python3 - "$work/picture.jpg" "$1" "$2" "$3" <<'EOF'
import os, shutil, sys
source, root, folders, each = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
for d in range(folders):
    folder = os.path.join(root, "DCIM", "%03dCANON" % (100 + d))
    os.makedirs(folder)
    copy = os.path.join(root, "..", "copy-%s-%d.jpg" % (os.path.basename(root), d))
    shutil.copyfile(source, copy)
    for p in range(each):
        os.link(copy, os.path.join(folder, "IMG_%04d.JPG" % (d * each + p)))
EOF
}

convert -size 320x240 xc:'#ff0000' -quality 90 "$work/picture.jpg"
trees=(10k 100k)
make_tree "$work/10k" 100 100
make_tree "$work/100k" 100 1000
if $million; then
  make_tree "$work/1m" 1000 1000
  trees+=(1m)
fi

for tree in "${trees[@]}"; do
  echo "== $tree: $(find "$work/$tree" -type f | wc -l) pictures, path $work/$tree/DCIM/100CANON/IMG_0000.JPG"
  "$run/bench/catalogue_memory" "$work/$tree"
done

[ "$(id -u)" -eq 0 ] || { echo "catalogue_memory: the show in a memory cgroup needs root" >&2; exit 0; }
# v2 where its root offers the memory controller, else v1 below this shell's memory group.
mount_of() { awk -v t="$1" '{ split($0, s, " - "); split(s[2], f, " ") }
  f[1] == t && (t == "cgroup2" || ("," f[3] ",") ~ /,memory,/) { split(s[1], g, " "); print g[5]; exit }' /proc/self/mountinfo; }
v2=$(mount_of cgroup2)
if [ -n "$v2" ] && grep -qw memory "$v2/cgroup.controllers" 2>/dev/null; then
  grep -qw memory "$v2/cgroup.subtree_control" || echo +memory > "$v2/cgroup.subtree_control"
  base=$v2 max=memory.max peak=memory.peak events=memory.events
else
  v1=$(mount_of cgroup)
  [ -n "$v1" ] || { echo "catalogue_memory: no memory cgroup hierarchy is mounted" >&2; exit 0; }
  base=$v1$(awk -F: '("," $2 ",") ~ /,memory,/ { print $3 }' /proc/self/cgroup)
  max=memory.limit_in_bytes peak=memory.max_usage_in_bytes events=memory.oom_control
fi

exec 5>"$work/displaynum"
Xvfb -displayfd 5 -screen 0 640x480x24 -noreset -nolisten tcp 2>/dev/null & xvfb=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/displaynum" ] && break; sleep 0.1; done
[ -s "$work/displaynum" ] || { echo "catalogue_memory: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/displaynum")
x() { timeout 20 "$@" 2>/dev/null; }
# Pixels of the menu's cyan title line (0 once the menu has closed), and the centre's colour.
title() { x import -window "$1" -crop 160x16+0+0 -depth 8 txt:- | grep -c '#00FCF8' || true; }
# "red" when the centre shows the picture (the screen's 16 bits make 255 into 248).
centre() { x import -window "$1" -crop 1x1+160+120 -depth 8 txt:- | awk -F'[(,)]' 'NR == 2 {
  print ($3 > 200 && $4 < 40 && $5 < 40) ? "red" : $3 "," $4 "," $5 }' || true; }
kills() { awk '$1 == "oom_kill" { print $2 }' "$1/$events" 2>/dev/null || echo "?"; }

printf '\nwhole show in a memory cgroup of %d MB (%s)\n' "$limit_mb" "$base"
printf '%-8s %10s %12s %9s %8s %s\n' tree "show MB" "program MB" kills seconds "result"
for tree in "${trees[@]}"; do
  rm -rf "$work/run" && mkdir "$work/run"
  ln -s "$run/dova" "$run/Vera.ttf" "$run/plugins" "$work/run/"
  printf '%s\n0\n0\n1\n0\n0\n0\n' "$work/$tree" > "$work/run/dova.cfg"
  group=$base/dova-catalogue-memory-$$
  mkdir "$group"
  echo $((limit_mb * 1024 * 1024)) > "$group/$max"
  [ -e "$group/memory.swap.max" ] && echo 0 > "$group/memory.swap.max"
  [ -e "$group/memory.memsw.limit_in_bytes" ] && echo $((limit_mb * 1024 * 1024)) > "$group/memory.memsw.limit_in_bytes"
  sh -c 'echo $$ > "$1/cgroup.procs" && cd "$2" && exec ./dova 2>"$2/stderr"' sh "$group" "$work/run" & dova=$!
  win=""
  for _ in $(seq 300); do
    win=$(x xdotool search --classname '^dova$' | head -n1 || true)
    [ -n "$win" ] && break
    kill -0 "$dova" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "catalogue_memory: dova opened no window" >&2; exit 1; }
  for _ in $(seq 300); do [ "$(title "$win")" -gt 20 ] && break; sleep 0.1; done
  start=$SECONDS result="no picture in 5 min"
  for _ in $(seq 15); do
    x xdotool windowfocus --sync "$win" key Return || true
    sleep 2
    [ "$(title "$win")" -gt 20 ] || break
  done
  # Until the red picture shows, the program ends, or 5 minutes have passed.
  while [ $((SECONDS - start)) -lt 300 ]; do
    kill -0 "$dova" 2>/dev/null || { result="dova ended: $(tail -n1 "$work/run/stderr" 2>/dev/null)"; break; }
    [ "$(centre "$win")" = red ] && { result="picture shown"; break; }
    sleep 0.2
  done
  program=$(awk '$1 == "VmHWM:" { printf "%.1f", $2 / 1024 }' "/proc/$dova/status" 2>/dev/null || echo "-")
  note=$(grep -m1 'catalogue' "$work/run/stderr" 2>/dev/null || true)
  printf '%-8s %10.1f %12s %9s %8d %s%s\n' "$tree" "$(awk -v v="$(cat "$group/$peak")" 'BEGIN { print v / 1048576 }')" \
    "$program" "$(kills "$group")" $((SECONDS - start)) "$result" "${note:+; $note}"
  kill -9 "$dova" 2>/dev/null || true
  wait "$dova" 2>/dev/null || true
  dova=0
  for _ in $(seq 400); do rmdir "$group" 2>/dev/null && break; sleep 0.05; done
  [ ! -d "$group" ] || { echo "catalogue_memory: $group stays busy" >&2; exit 1; }
  group=""
done
