#!/usr/bin/env bash
# Peak memory per picture kind of the real dova under Xvfb inside a memory cgroup made here,
# from the kernel's accounting, so that no short-lived process is missed: the whole show's
# (the group's peak: program, decoder process, per-picture children and their kernel memory),
# the decoder side's (a sub-group holding the decoder process, dova-decoder, moved there as
# soon as it runs, so that it holds every per-picture child it forks: their memory and what
# the decoder process itself gains after the move), and the program's own VmHWM.
# Each kind runs alone in a fresh group: a folder holding one picture, shown, then prefetched
# again as the next, until no per-picture child has been seen for 2 s (at most 2 min a kind).
# The 12 and 24 MP baseline JPEGs and the 12 MP PNGs are arm_picture_cost.sh's, drawn by
# bench/draw_pictures.sh; the other kinds are plain colours (the decoders' memory does not
# follow content). All are made in a folder of this run's own (under TMPDIR), removed at the
# end. About 4 minutes.
# Usage (as root): bench/show_memory.sh [run folder, default build/] [group limit MB, default 64]
#   [pattern: only the kinds whose file names match it, e.g. 'gif|png']
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run=$(cd "${1:-$here/build}" && pwd)
limit_mb=${2:-64}
work=$(mktemp -d -t dova-showmem.XXXXXX)
pics=$work/pictures
group=""
exec 3>&2
# Kills pid, a child of this script, and waits for it 10 s at most: a process that does not
# go (stuck in the kernel) is left behind with a message, never waited for without end.
end_child() {
  local pid=$1 state="" _
  [ "${pid:-0}" -gt 0 ] || return 0
  kill -9 "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    state=$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$pid/stat" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.1
  done
  if [ -z "$state" ] || [ "$state" = Z ]; then
    wait "$pid" 2>/dev/null || true
  else
    echo "show_memory: process $pid does not end (state $state); left behind" >&3
  fi
} 2>/dev/null  # not bash's own note of the kill
# Every process left in the group (the decoder process, a per-picture child) goes too.
end_group() {
  local f
  for f in "$group"/show/cgroup.procs "$group"/decoder/cgroup.procs; do
    [ -r "$f" ] && xargs -r kill -9 < "$f" 2>/dev/null || true
  done
}
cleanup() {
  end_child "${dova:-0}"
  [ -n "$group" ] && end_group
  end_child "${xvfb:-0}"
  [ -n "$group" ] && for _ in $(seq 100); do rmdir "$group"/* "$group" 2>/dev/null && break; sleep 0.05; done
  rm -rf "$work"
}
trap cleanup EXIT
[ "$(id -u)" -eq 0 ] || { echo "show_memory: making a memory cgroup needs root" >&2; exit 1; }

# v2 where its root offers the memory controller, else v1 below this shell's memory group.
mount_of() { awk -v t="$1" '{ split($0, s, " - "); split(s[2], f, " ") }
  f[1] == t && (t == "cgroup2" || ("," f[3] ",") ~ /,memory,/) { split(s[1], g, " "); print g[5]; exit }' /proc/self/mountinfo; }
v2=$(mount_of cgroup2)
if [ -n "$v2" ] && grep -qw memory "$v2/cgroup.controllers" 2>/dev/null; then
  grep -qw memory "$v2/cgroup.subtree_control" || echo +memory > "$v2/cgroup.subtree_control"
  base=$v2 max=memory.max peak=memory.peak
else
  v1=$(mount_of cgroup)
  [ -n "$v1" ] || { echo "show_memory: no memory cgroup hierarchy is mounted" >&2; exit 1; }
  base=$v1$(awk -F: '("," $2 ",") ~ /,memory,/ { print $3 }' /proc/self/cgroup)
  max=memory.limit_in_bytes peak=memory.max_usage_in_bytes
fi

mkdir -p "$pics"
make() { convert "${@:2}" "$pics/$1"; }
"$here/bench/draw_pictures.sh" "$pics" photo12.jpg photo24.jpg png12-8bit.png png12-16bit.png
make side12.jpg -size 2000x3000 xc:yellow -size 2000x3000 'xc:#ff8000' +append -sampling-factor 2x2 -quality 90
"$here/bench/tag_picture.py" "$pics/side12.jpg" "$pics/portrait12.jpg" 6
make progressive5.jpg -size 2592x1944 xc:magenta -interlace JPEG -sampling-factor 2x2 -quality 90
make progressive12.jpg -size 4000x3000 'xc:#8000ff' -interlace JPEG -sampling-factor 2x2 -quality 90
make gif12.gif -size 4000x3000 xc:white
convert -size 4000x3000 xc:navy -interlace PNG "PNG24:$pics/interlaced12.png"
make bmp12.bmp -size 4000x3000 xc:teal -type TrueColor
make tga12.tga -size 4000x3000 xc:teal -type TrueColor
make pcx12.pcx -size 4000x3000 xc:teal -type TrueColor
make ppm12.ppm -size 4000x3000 xc:teal -depth 8
make xpm12.xpm -size 4000x3000 xc:teal
kinds=(photo12.jpg png12-8bit.png png12-16bit.png photo24.jpg portrait12.jpg progressive5.jpg
       progressive12.jpg gif12.gif interlaced12.png bmp12.bmp tga12.tga pcx12.pcx ppm12.ppm xpm12.xpm)
names=("12 MP baseline JPEG" "12 MP PNG, 8-bit" "12 MP PNG, 16-bit" "24 MP baseline JPEG"
       "12 MP phone portrait, tag 6" "5 MP progressive JPEG" "12 MP progressive JPEG" "4000x3000 GIF"
       "12 MP interlaced PNG" "12 MP BMP, 24-bit" "12 MP TGA, 24-bit" "12 MP PCX, 24-bit" "12 MP PPM"
       "12 MP XPM, one colour")
only=${3:-.}

exec 5>"$work/displaynum"
Xvfb -displayfd 5 -screen 0 640x480x24 -noreset -nolisten tcp 2>/dev/null & xvfb=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/displaynum" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/displaynum")

# X clients under a time limit: an X server that stops answering ends the run, never hangs it.
x() { timeout 20 "$@" 2>/dev/null; }
kib() { awk -v f="$2" '$1 == f ":" { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Pixels of the menu's cyan title line on the screen (0 once the menu has closed; no picture
# here is cyan).
title() { x import -window "$1" -crop 160x16+0+0 -depth 8 txt:- | grep -c '#00FCF8' || true; }
# The show's decoder process, and the per-picture children running: its children, or the
# show's own other children when it forks them itself.
decoder() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = dova-decoder ] && echo "$p"
  done
  true
}
decoding() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    if [ "$(cat "/proc/$p/comm" 2>/dev/null)" = dova-decoder ]; then
      cat /proc/"$p"/task/*/children 2>/dev/null
    else
      echo "$p"
    fi
  done
}
ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
mb() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%12.1f", v / d }'; }

printf 'memory cgroup of %d MB (%s)\n' "$limit_mb" "$base"
printf '%-30s %12s %12s %12s %s\n' "picture" "show MB" "decoders MB" "program MB" "shown"
for i in "${!kinds[@]}"; do
  [[ "${kinds[$i]}" =~ $only ]] || continue
  rm -rf "$work/run" && mkdir -p "$work/run/pictures"
  ln -s "$run/dova" "$run/Vera.ttf" "$run/plugins" "$work/run/"
  ln -s "$pics/${kinds[$i]}" "$work/run/pictures/"
  printf '%s\n0\n0\n1\n0\n0\n0\n' "$work/run/pictures" > "$work/run/dova.cfg"
  # Processes only in the leaves, as cgroup v2 requires: show/ and decoder/.
  group=$base/dova-show-memory-$$
  mkdir "$group"
  echo $((limit_mb * 1024 * 1024)) > "$group/$max"
  [ -e "$group/memory.swap.max" ] && echo 0 > "$group/memory.swap.max"
  [ -e "$group/memory.memsw.limit_in_bytes" ] && echo $((limit_mb * 1024 * 1024)) > "$group/memory.memsw.limit_in_bytes"
  [ -e "$group/cgroup.subtree_control" ] && echo +memory > "$group/cgroup.subtree_control"
  mkdir "$group/show" "$group/decoder"
  sh -c 'echo $$ > "$1/cgroup.procs" && cd "$2" && exec ./dova 2>/dev/null' sh "$group/show" "$work/run" & dova=$!
  win="" side=""
  # A minute by the clock, however slowly a loaded machine runs each look.
  deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -n "$side" ] || side=$(decoder "$dova")
    win=$(x xdotool search --classname '^dova$' | head -n1 || true)
    [ -n "$win" ] && [ -n "$side" ] && break
    [ -e "/proc/$dova/status" ] && [ "$(awk '$1 == "State:" { print $2 }' "/proc/$dova/status")" != Z ] || break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "show_memory: dova opened no window" >&2; exit 1; }
  [ -n "$side" ] || { echo "show_memory: dova started no decoder process" >&2; exit 1; }
  echo "$side" > "$group/decoder/cgroup.procs"
  # Return once the menu is up (it throws away keys that come before), again while it stays.
  deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do [ "$(title "$win")" -gt 20 ] && break; sleep 0.1; done
  for _ in $(seq 15); do
    x xdotool windowfocus --sync "$win" key Return || true
    sleep 2
    [ "$(title "$win")" -gt 20 ] || break
  done
  # Until no child has been seen for 2 s, once one has (a picture that does not fit ends
  # there) or the picture shows (a child too quick to be seen): its prefetch as the next is
  # over too by then.
  start=$(ms) last=$(ms) pixel="" seen=false
  while [ $(($(ms) - last)) -lt 2000 ] && [ $(($(ms) - start)) -lt 120000 ]; do
    [ -n "$(decoding "$dova")" ] && last=$(ms) seen=true
    if [ -z "$pixel" ] || [ "$pixel" = "#000000" ]; then
      pixel=$(x import -window "$win" -crop 1x1+160+120 -depth 8 txt:- | awk 'NR == 2 { print $3 }' || true)
      $seen || last=$(ms)
    fi
    sleep 0.01
  done
  program_kib=$(kib "$dova" VmHWM)
  printf '%-30s %s %s %s %s\n' "${names[$i]}" "$(mb "$(cat "$group/$peak")" 1048576)" \
    "$(mb "$(cat "$group/decoder/$peak")" 1048576)" "$(mb "$program_kib" 1024)" \
    "$([ "$pixel" = "#000000" ] || [ -z "$pixel" ] && echo no || echo "yes $pixel")"
  end_child "$dova"
  dova=0
  # The decoder process follows the show out; the groups can go once the kernel has let go
  # of them, a moment after their last process.
  for _ in $(seq 400); do
    rmdir "$group/show" "$group/decoder" 2>/dev/null || true
    rmdir "$group" 2>/dev/null && break
    sleep 0.05
  done
  [ ! -d "$group" ] || { echo "show_memory: $group stays busy" >&2; exit 1; }
  group=""
done
