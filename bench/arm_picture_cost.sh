#!/usr/bin/env bash
# ARM instructions of a change's picture path on the armel build (qemu-user's pxa250 core, the
# handheld's instruction set): decode, turn and scale to the shown picture (the decoder
# child's work, picture_count shown), beside its floor, the decoding library's own decode of
# the same file (floor_count: libjpeg to RGB at the reduction the show chooses, libpng's rows
# untransformed, the GIF row reader's LZW decode alone), and IMG_Load of the same file. Pictures from bench/draw_pictures.sh, the
# same bytes every run: a photo-like 12 MP and 24 MP JPEG (smooth areas, hard edges and sensor
# noise, 4:2:0, as a phone stores them; plasma alone compresses unusually well), a 12 MP plasma
# JPEG, a 12 MP PNG at 8 and at 16 bits, a 1000x750 PNG, a 4000x3000 GIF, a 12 MP interlaced
# PNG, 12 MP BMP, TGA, PCX, PPM and XPM (decoded whole by SDL_image: their floor is IMG_Load),
# a 640x480 plasma JPEG and the photo-like picture stored progressive (12 MP at 4:2:0 and
# 4:4:4, 5 MP at 4:2:0), in "Fit best"; and the 640x480 JPEG again in "Vertical", turned on
# its side (NAME:Vertical). A progressive picture is counted against a second floor too:
# libjpeg's decode of its leading DC scans alone (floor_count --dc), what a decode at 1/8 must
# read at least (NAME:DC-scans).
# One line a count, for scripts:
#   arm-picture-cost: NAME WxH INSTRUCTIONS FLOOR RATIO        the shown path
#   arm-picture-cost: NAME:IMG_Load WxH INSTRUCTIONS FLOOR RATIO
#   arm-picture-cost: NAME:DC-scans WxH INSTRUCTIONS DC-FLOOR RATIO
# then a table with the seconds at 200 MHz (one instruction a cycle and no cache miss: a
# floor too). Counting: qemu_count.so (bench/qemu_count.c) adds up the instructions between
# the two marks around the load, one emulator a count, on every core. Deterministic.
# Takes 40 s to a minute and a half on a shared 8-core machine, half of it drawing the pictures.
# Usage: bench/arm_picture_cost.sh [cross build folder, default build-armel]
set -euo pipefail
here=$(dirname "$0")
build=${1:-build-armel}
sysroot=${DOVA_ARMEL_SYSROOT:-/var/cache/dova/armel-sysroot}
counter="$build/qemu_count.so"
for tool in picture_count floor_count; do
  [ -x "$build/bench/$tool" ] || { echo "no $build/bench/$tool: run scripts/arm-build first" >&2; exit 1; }
done
[ -f "$counter" ] || { echo "no $counter: run scripts/arm-counter first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=(photo12.jpg photo24.jpg plasma12.jpg png12-8bit.png png12-16bit.png png1000.png gif12.gif
  png12-interlaced.png bmp12.bmp tga12.tga pcx12.pcx ppm12.ppm xpm12.xpm plasma640.jpg
  prog12.jpg prog12-444.jpg prog5.jpg)
progressive=(prog12.jpg prog12-444.jpg prog5.jpg)
"$here/draw_pictures.sh" "$work" "${names[@]}"

# count, tool and its arguments: the count in work/COUNT, the tool's output in work/COUNT.out.
# A tool that fails leaves no count, which the table shows, and the rest still run.
count() {
  local name=$1 tool=$2
  shift 2
  qemu-arm -cpu pxa250 -L "$sysroot" -plugin "$counter,out=$work/$name" "$build/bench/$tool" "$@" \
    >"$work/$name.out" || rm -f "$work/$name"
}
. "$here/jobqueue.sh"
for i in "${!names[@]}"; do
  file=$work/${names[$i]}
  queue count "shown$i" picture_count shown "$file"
  queue count "imgload$i" picture_count imgload "$file"
  queue count "floor$i" floor_count "$file"
done
turned=6  # the 640x480 JPEG, also in "Vertical"
queue count "vertical" picture_count shown "$work/${names[$turned]}" 1
for name in "${progressive[@]}"; do
  queue count "dc-$name" floor_count --dc "$work/$name"
done
wait

failed=0
# The one count of a run, or ? (and a failure) when it is missing.
counted() {
  local n
  n=$(cat "$work/$1" 2>/dev/null || true)
  if [[ "$n" =~ ^[0-9]+$ ]]; then echo "$n"; else echo "?"; fi
}
line() { # name, size, count, floor
  awk -v name="$1" -v size="$2" -v n="$3" -v f="$4" 'BEGIN {
    printf "arm-picture-cost: %s %s %s %s %s\n", name, size, n, f,
      (n ~ /^[0-9]+$/ && f ~ /^[0-9]+$/ && f > 0) ? sprintf("%.3f", n / f) : "?" }'
}
table=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  size=$(identify -format '%wx%h' "$work/$name")
  shown=$(counted "shown$i") imgload=$(counted "imgload$i") floor=$(counted "floor$i")
  [[ "$shown$imgload$floor" == *"?"* ]] && failed=1
  line "$name" "$size" "$shown" "$floor"
  line "$name:IMG_Load" "$size" "$imgload" "$floor"
  table+=("$name $size $shown $imgload $floor $(cat "$work/floor$i.out" 2>/dev/null || echo "?")")
done
name=${names[$turned]}
size=$(identify -format '%wx%h' "$work/$name")
vertical=$(counted vertical) imgload=$(counted "imgload$turned") floor=$(counted "floor$turned")
[ "$vertical" = "?" ] && failed=1
line "$name:Vertical" "$size" "$vertical" "$floor"
table+=("$name:Vertical $size $vertical $imgload $floor $(cat "$work/floor$turned.out" 2>/dev/null || echo "?")")
dcs=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  [[ " ${progressive[*]} " == *" $name "* ]] || continue
  shown=$(counted "shown$i") dc=$(counted "dc-$name")
  [ "$dc" = "?" ] && failed=1
  line "$name:DC-scans" "$(identify -format '%wx%h' "$work/$name")" "$shown" "$dc"
  dcs+=("$name $shown $dc")
done
echo
printf '%-22s %9s %13s %13s %13s %6s %7s %7s %8s\n' picture size shown IMG_Load floor scale \
  "/floor" "/IMG_L" "200 MHz"
for row in "${table[@]}"; do
  awk -v row="$row" 'BEGIN {
    split(row, r, " ")
    ok = r[3] ~ /^[0-9]+$/ && r[4] ~ /^[0-9]+$/ && r[5] ~ /^[0-9]+$/
    printf "%-22s %9s %13s %13s %13s %6s %7s %7s %8s\n", r[1], r[2], r[3], r[4], r[5], "at 1/" r[6],
      ok ? sprintf("%.3f", r[3] / r[5]) : "?", ok ? sprintf("%.3f", r[3] / r[4]) : "?",
      ok ? sprintf("%.2fs", r[3] / 200e6) : "?" }'
done
echo "(shown: the change's decode, turn and scale; floor: the library's own decode at the reduction"
echo " given; 200 MHz: the shown path's seconds at one instruction a cycle)"
echo
printf '%-22s %13s %13s %7s\n' picture shown "DC scans" "/DC"
for row in "${dcs[@]}"; do
  awk -v row="$row" 'BEGIN {
    split(row, r, " ")
    printf "%-22s %13s %13s %7s\n", r[1], r[2], r[3], (r[2] ~ /^[0-9]+$/ && r[3] ~ /^[0-9]+$/) ? sprintf("%.3f", r[2] / r[3]) : "?" }'
done
echo "(DC scans: libjpeg decoding only the picture's leading DC scans, whole-picture coefficients"
echo " and all)"
if [ "$failed" != 0 ]; then
  echo "arm_picture_cost: a count is missing" >&2
  exit 1
fi
