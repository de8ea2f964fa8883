#!/usr/bin/env bash
# Peak memory per picture kind of the real dova under Xvfb inside a memory cgroup made here:
# the whole show's (the group's own peak: program, decoder children and their kernel memory)
# the program's VmHWM, and the decoder child's (the largest VmHWM, and RssAnon, seen in any
# child, polled every few ms).
# Each kind runs alone in a fresh group: a folder holding one picture, shown, then prefetched
# again as the next. Pictures are plain colours: the decoders' memory does not follow content.
# Usage (as root): bench/show_memory.sh [run folder, default build/] [group limit MB, default 64]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run=$(cd "${1:-$here/build}" && pwd)
limit_mb=${2:-64}
pics=/tmp/dova_bench_memory
work=$(mktemp -d /tmp/dova-showmem.XXXXXX)
group=""
cleanup() {
  [ "${dova:-0}" -gt 0 ] && kill -9 "$dova" 2>/dev/null || true
  [ "${xvfb:-0}" -gt 0 ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "$group" ] && rmdir "$group" 2>/dev/null || true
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

# An Exif segment saying orientation 6 put after a JPEG's start marker.
tag6() { { head -c 2 "$1"; printf '\377\341\000\042Exif\000\000MM\000\052\000\000\000\010\000\001\001\022\000\003\000\000\000\001\000\006\000\000\000\000\000\000'; tail -c +3 "$1"; } > "$2"; }
mkdir -p "$pics"
make() { [ -s "$pics/$1" ] || convert "${@:2}" "$pics/$1"; }
make jpeg12.jpg -size 4000x3000 xc:red -sampling-factor 2x2 -quality 90
# PNG24: 8-bit RGB, as a photo is stored (a plain colour would be written with a palette).
[ -s "$pics/png12.png" ] || convert -size 4000x3000 xc:lime "PNG24:$pics/png12.png"
make jpeg24.jpg -size 6000x4000 xc:blue -sampling-factor 2x2 -quality 90
make side12.jpg -size 2000x3000 xc:yellow -size 2000x3000 'xc:#ff8000' +append -sampling-factor 2x2 -quality 90
[ -s "$pics/portrait12.jpg" ] || tag6 "$pics/side12.jpg" "$pics/portrait12.jpg"
make progressive5.jpg -size 2592x1944 xc:magenta -interlace JPEG -sampling-factor 2x2 -quality 90
make progressive12.jpg -size 4000x3000 xc:cyan -interlace JPEG -sampling-factor 2x2 -quality 90
make gif12.gif -size 4000x3000 xc:white
kinds=(jpeg12.jpg png12.png jpeg24.jpg portrait12.jpg progressive5.jpg progressive12.jpg gif12.gif)
names=("12 MP baseline JPEG" "12 MP PNG" "24 MP baseline JPEG" "12 MP phone portrait, tag 6"
       "5 MP progressive JPEG" "12 MP progressive JPEG" "4000x3000 GIF")

exec 5>"$work/displaynum"
Xvfb -displayfd 5 -screen 0 640x480x24 -noreset -nolisten tcp 2>/dev/null & xvfb=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/displaynum" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/displaynum")

kib() { awk -v f="$2" '$1 == f ":" { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Running children only: an ended one stays a zombie until the show collects it.
children() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    [ "$(awk '{ print $3 }' "/proc/$p/stat" 2>/dev/null)" = Z ] || echo "$p"
  done
}
mb() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%12.1f", v / d }'; }

printf 'memory cgroup of %d MB (%s)\n' "$limit_mb" "$base"
printf '%-30s %12s %12s %12s %12s %s\n' "picture" "show MB" "program MB" "child MB" "child anon" "shown"
for i in "${!kinds[@]}"; do
  rm -rf "$work/run" && mkdir -p "$work/run/pictures"
  ln -s "$run/dova" "$run/Vera.ttf" "$run/plugins" "$work/run/"
  ln -s "$pics/${kinds[$i]}" "$work/run/pictures/"
  printf '%s\n0\n0\n1\n0\n0\n0\n' "$work/run/pictures" > "$work/run/dova.cfg"
  group=$base/dova-show-memory-$$
  mkdir "$group"
  echo $((limit_mb * 1024 * 1024)) > "$group/$max"
  [ -e "$group/memory.swap.max" ] && echo 0 > "$group/memory.swap.max"
  [ -e "$group/memory.memsw.limit_in_bytes" ] && echo $((limit_mb * 1024 * 1024)) > "$group/memory.memsw.limit_in_bytes"
  sh -c 'echo $$ > "$1/cgroup.procs" && cd "$2" && exec ./dova 2>/dev/null' sh "$group" "$work/run" & dova=$!
  win=""
  for _ in $(seq 200); do
    win=$(xdotool search --classname '^dova$' 2>/dev/null | head -n1 || true); [ -n "$win" ] && break; sleep 0.1
  done
  [ -n "$win" ] || { echo "show_memory: dova opened no window" >&2; exit 1; }
  # The menu throws away keys that come before it is up: Return until a decoder starts.
  child_kib=0 anon_kib=0 quiet=0
  # Notes the running children's VmHWM and largest RssAnon (what the child has of its own,
  # without the library pages it shares with the program); false when none runs.
  sample() {
    local c p k
    c=$(children "$dova")
    for p in $c; do
      k=$(kib "$p" VmHWM); [ "${k:-0}" -gt "$child_kib" ] && child_kib=$k
      k=$(kib "$p" RssAnon); [ "${k:-0}" -gt "$anon_kib" ] && anon_kib=$k
    done
    [ -n "$c" ]
  }
  for _ in $(seq 30); do
    xdotool windowfocus --sync "$win" key Return 2>/dev/null || true  # not mapped yet: again
    for _ in $(seq 500); do sample && break; sleep 0.002; done
    sample && break
  done
  # Until no child has run for 2 s: the load, then the prefetch of the same picture as the next.
  for _ in $(seq 60000); do
    [ $quiet -lt 400 ] || break
    if sample; then quiet=0; else quiet=$((quiet + 1)); fi
    sleep 0.005
  done
  pixel=$(import -window "$win" -crop 1x1+160+120 -depth 8 txt:- 2>/dev/null | awk 'NR == 2 { print $3 }')
  program_kib=$(kib "$dova" VmHWM)
  show_bytes=$(cat "$group/$peak")
  printf '%-30s %s %s %s %s %s\n' "${names[$i]}" "$(mb "$show_bytes" 1048576)" "$(mb "$program_kib" 1024)" \
    "$(mb "$child_kib" 1024)" "$(mb "$anon_kib" 1024)" "$([ "$pixel" = "#000000" ] || [ -z "$pixel" ] && echo no || echo "yes $pixel")"
  kill -9 "$dova" 2>/dev/null || true
  wait "$dova" 2>/dev/null || true
  dova=0
  rmdir "$group"
  group=""
done
