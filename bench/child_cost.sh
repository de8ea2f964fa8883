#!/usr/bin/env bash
# The decoder child's own cost: the processor time of a 640x480 JPEG change through the decoder
# child (the show, the decoder process and the child together) less the same decode and scale
# in-process, per change. Times (perf stat's task-clock, children included) on a shared machine
# swing: it prints every run and their median. With a cross build that has the counting
# plug-in, it also counts the same on the ARM core (qemu-user follows the fork; each process
# of the tree adds its own count).
# Usage: bench/child_cost.sh [runs, default 5] [build folder, default build] [cross build, default build-armel]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../scripts/install-missing.sh
source "$here/../scripts/install-missing.sh"
command -v perf >/dev/null || install_missing linux-perf
runs=${1:-5}
build=${2:-build}
armel=${3:-build-armel}
changes=200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -seed 1 -size 640x480 plasma: -quality 90 "$work/640x480.jpg"

cpu() { # way, changes: milliseconds of processor time of the whole process tree
  perf stat -x, -e task-clock -o "$work/stat" "$build/bench/child_cost" "$1" "$2" "$work/640x480.jpg"
  awk -F, '$3 ~ /^task-clock/ { print $1 }' "$work/stat"
}
echo "child's own cost of a 640x480 change, ms of processor time (times, on a shared machine);"
echo "for scale, a bare fork of the same process, ended and reaped at once:"
for ((r = 0; r < runs; ++r)); do
  c0=$(cpu child 0); c=$(cpu child $changes); i0=$(cpu inprocess 0); i=$(cpu inprocess $changes)
  f=$(cpu fork $changes)
  awk -v c0="$c0" -v c="$c" -v i0="$i0" -v i="$i" -v f="$f" -v n=$changes 'BEGIN {
    printf "%.3f %.3f %.3f %.3f\n", (c - c0) / n, (i - i0) / n, ((c - c0) - (i - i0)) / n, (f - i0) / n }'
done | sort -k3 -n | tee "$work/runs" | awk '{
  printf "  run: through the child %.3f, in-process %.3f, child'\''s own %.3f, bare fork %.3f\n", $1, $2, $3, $4 }'
awk '{ v[NR] = $3; f[NR] = $4 } END { m = int((NR + 1) / 2)
  printf "child-cost: median %.3f ms a change, bare fork %.3f ms\n", v[m], f[m] }' "$work/runs"

plugin="$armel/qemu_count.so"
[ -x "$armel/bench/child_cost" ] && [ -f "$plugin" ] || { echo "no ARM count: build $armel with scripts/arm-build"; exit 0; }
sysroot=${DOVA_ARMEL_SYSROOT:-/var/cache/dova/armel-sysroot}
arm() { # way, changes: ARM instructions of the whole process tree
  qemu-arm -cpu pxa250 -L "$sysroot" -plugin "$plugin,out=$work/marks,tree=$work/tree" \
    "$armel/bench/child_cost" "$1" "$2" "$work/640x480.jpg"
  cat "$work/tree"
}
# Four changes after the first, whose one-time costs (the show's first binding, its cgroups
# found) are no change's own.
ac0=$(arm child 1); ac=$(arm child 5); ai0=$(arm inprocess 1); ai=$(arm inprocess 5)
awk -v c0="$ac0" -v c="$ac" -v i0="$ai0" -v i="$ai" 'BEGIN {
  printf "arm-child-cost: through the child %.0f, in-process %.0f, child'\''s own %.0f ARM instructions a change\n",
         (c - c0) / 4, (i - i0) / 4, ((c - c0) - (i - i0)) / 4 }'
s0=$(arm inprocess 0); sc=$(arm child 0)
awk -v s0="$s0" -v sc="$sc" 'BEGIN {
  printf "arm-start: a start and end with no change %.0f, and the decoder process'\''s whole life on top %.0f ARM instructions\n", s0, sc - s0 }'
