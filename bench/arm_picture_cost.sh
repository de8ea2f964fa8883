#!/usr/bin/env bash
# ARM instructions of a change's picture path on the armel build (qemu-user, pxa250): decode,
# turn and scale to the shown picture (the decoder child's work) of a 12 MP baseline JPEG, a
# 12 MP and a 1000x750 PNG and a 640x480 JPEG, and IMG_Load alone of the 640x480 JPEG, with
# the seconds they take at least on the 200 MHz handheld (one instruction a cycle, no cache
# miss: a floor). Counted as in effects/arm_frame_cost.sh, between two marks around the load.
# Takes about half an hour, most of it the 12 MP PNG: qemu logs every block it runs. The
# plasma pictures are drawn anew in a folder of this run's own, so counts of two runs differ
# by a few per cent.
# Usage: bench/arm_picture_cost.sh [cross build folder, default build-armel]
set -euo pipefail
here=$(dirname "$0")
build=${1:-build-armel}
sysroot=${DOVA_ARMEL_SYSROOT:-/var/cache/dova/armel-sysroot}
tool="$build/bench/picture_count"
[ -x "$tool" ] || { echo "no $tool: run scripts/arm-build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 4000x3000 plasma: -quality 90 "$work/4000x3000.jpg"
convert -size 640x480 plasma: -quality 90 "$work/640x480.jpg"
convert -size 4000x3000 plasma: "$work/4000x3000.png"
convert -size 1000x750 plasma: "$work/1000x750.png"

# Nothing is left out of the log: this program's libraries may lie where frame_count's loader
# does, and the loader's own work during the load (binding a function on first call) counts.
# The log goes through a pipe of its own, as the load sends its standard error to /dev/null.
run() { qemu-arm-static -cpu pxa250 -L "$sysroot" "$@"; }
count() { # way, file, scratch pipe
  mkfifo "$3"
  awk -v mark=loadMark -f "$here/arm_count.awk" <"$3" &
  run -D "$3" -d in_asm,exec,nochain "$tool" "$1" "$2" >/dev/null
  wait
}

# The last line is IMG_Load alone of the small JPEG, the plain decode to compare it with.
files=("$work/4000x3000.jpg" "$work/4000x3000.png" "$work/1000x750.png" "$work/640x480.jpg"
       "$work/640x480.jpg")
ways=(shown shown shown shown imgload)
for i in "${!files[@]}"; do count "${ways[$i]}" "${files[$i]}" "$work/log$i" >"$work/$i" & done
wait
printf '%-34s %18s %11s\n' "picture" "ARM instructions" "at 200 MHz"
for i in "${!files[@]}"; do
  awk -v f="$(basename "${files[$i]}") (${ways[$i]})" -v n="$(cat "$work/$i")" 'BEGIN {
    printf "%-34s %18s %10.2fs\n", f, n, n / 200e6 }'
done
