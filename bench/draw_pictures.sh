#!/usr/bin/env bash
# Draws the benchmarks' pictures by name into a folder, the same bytes on every run and every
# machine: ImageMagick's random patterns from a fixed seed, on one thread (its noise follows
# the thread count), PNGs without their date chunks and at the depth their names say.
#   photo12.jpg     4000x3000, photo-like: a coarse plasma fractal enlarged (smooth areas),
#                   half blended with itself posterized (hard edges), Gaussian noise (a
#                   sensor's), a slight blur; 4:2:0 at quality 90, as a phone stores it
#   photo24.jpg     the same at 6000x4000
#   plasma12.jpg    4000x3000 plasma (4:4:4 at quality 90, ImageMagick's default there)
#   plasma640.jpg   640x480 plasma, likewise
#   png12-8bit.png  4000x3000 plasma, 8-bit RGB
#   png12-16bit.png 4000x3000 plasma, 16-bit RGB
#   png1000.png     1000x750 plasma, 8-bit RGB
#   prog12.jpg      photo12.jpg's picture stored progressive (libjpeg's simple progression)
#   prog12-444.jpg  the same with full-resolution chroma (4:4:4)
#   prog5.jpg       the same at 2592x1944 (5 MP, 4:2:0)
#   gif12.gif       4000x3000 plasma, 256 colours dithered (ImageMagick's GIF defaults)
#   png12-interlaced.png 4000x3000 plasma, 8-bit RGB, Adam7 interlaced
#   bmp12.bmp, tga12.tga, pcx12.pcx, ppm12.ppm
#                   4000x3000 plasma, 24-bit (BMP bottom-up, TGA uncompressed and PCX run-length
#                   coded as ImageMagick writes them, binary PPM)
#   xpm12.xpm       4000x3000 plasma in 256 colours
# The pictures are drawn at once; 30 s to a minute and a half for all of them on a shared
# 8-core machine, most of it photo24.jpg.
# Usage: bench/draw_pictures.sh FOLDER NAME...
set -euo pipefail
folder=$1
shift
export MAGICK_THREAD_LIMIT=1
seed=(-seed 1)
png=(-define png:exclude-chunks=date,time)
photo() { # size, file, extra options (sampling, progression)
  local w=${1%x*} h=${1#*x}
  convert "${seed[@]}" -size "$((w / 4))x$((h / 4))" plasma:fractal -resize "$1!" \
    \( +clone -posterize 5 \) -compose blend -define compose:args=50 -composite \
    -attenuate 0.6 +noise Gaussian -blur 0x0.6 "${@:3}" -quality 90 "$2"
}
draw() { # name
  local out=$folder/$1
  case $1 in
    photo12.jpg) photo 4000x3000 "$out" -sampling-factor 2x2 ;;
    photo24.jpg) photo 6000x4000 "$out" -sampling-factor 2x2 ;;
    prog12.jpg) photo 4000x3000 "$out" -sampling-factor 2x2 -interlace JPEG ;;
    prog12-444.jpg) photo 4000x3000 "$out" -sampling-factor 1x1 -interlace JPEG ;;
    prog5.jpg) photo 2592x1944 "$out" -sampling-factor 2x2 -interlace JPEG ;;
    plasma12.jpg) convert "${seed[@]}" -size 4000x3000 plasma: -quality 90 "$out" ;;
    plasma640.jpg) convert "${seed[@]}" -size 640x480 plasma: -quality 90 "$out" ;;
    png12-8bit.png) convert "${seed[@]}" -size 4000x3000 plasma: -depth 8 "${png[@]}" "PNG24:$out" ;;
    png12-16bit.png) convert "${seed[@]}" -size 4000x3000 plasma: -depth 16 "${png[@]}" "PNG48:$out" ;;
    png1000.png) convert "${seed[@]}" -size 1000x750 plasma: -depth 8 "${png[@]}" "PNG24:$out" ;;
    gif12.gif) convert "${seed[@]}" -size 4000x3000 plasma: "$out" ;;
    png12-interlaced.png)
      convert "${seed[@]}" -size 4000x3000 plasma: -depth 8 -interlace PNG "${png[@]}" "PNG24:$out" ;;
    bmp12.bmp) convert "${seed[@]}" -size 4000x3000 plasma: -type TrueColor "BMP3:$out" ;;
    tga12.tga | pcx12.pcx) convert "${seed[@]}" -size 4000x3000 plasma: -type TrueColor "$out" ;;
    ppm12.ppm) convert "${seed[@]}" -size 4000x3000 plasma: -depth 8 "$out" ;;
    xpm12.xpm) convert "${seed[@]}" -size 4000x3000 plasma: -colors 256 "$out" ;;
    *) echo "draw_pictures: no picture named $1" >&2; return 1 ;;
  esac
}
pids=()
for name in "$@"; do
  draw "$name" & pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
