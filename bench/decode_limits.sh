#!/usr/bin/env bash
# Decode times of the hardest genuine pictures per pixel and per byte (50 MP JPEGs, 12 MP PNGs,
# flat and photo-like, baseline and progressive) beside the limits the show gives them; the
# x30 column estimates the 200 MHz handheld. Built by scripts/build; runs from any folder.
# Usage: bench/decode_limits.sh [picture folder, kept for the next run; default a folder of
# this run's own under TMPDIR, removed at exit]
set -euo pipefail
build=$(dirname "$0")/../build
if [ $# -gt 0 ]; then
  pics=$1
  mkdir -p "$pics"
else
  pics=$(mktemp -d -t dova-limits.XXXXXX)
  trap 'rm -rf "$pics"' EXIT
fi
# The same bytes every run, as bench/draw_pictures.sh draws them.
export MAGICK_THREAD_LIMIT=1
picture() { # [FORMAT:]name, convert arguments...
  local name=${1#*:} format=""
  [ "$name" = "$1" ] || format=${1%%:*}:
  shift
  [ -s "$pics/$name" ] || convert -seed 1 "$@" -define png:exclude-chunks=date,time "$format$pics/$name"
}
picture photo50.jpg -size 1025x763 plasma:fractal -resize 8200x6100! -attenuate 0.3 +noise Gaussian -quality 90
picture photo50p.jpg "$pics/photo50.jpg" -interlace JPEG
picture flat50.jpg -size 8200x6100 xc:#00ff00 -quality 90
picture flat50p.jpg -size 8200x6100 xc:#00ff00 -quality 90 -interlace JPEG
picture photo12.png "$pics/photo50.jpg" -resize 4000x3000! -depth 8
picture PNG24:flat12rgb.png -size 4000x3000 xc:#10e020
picture PNG24:grad12.png -size 4000x3000 gradient:red-blue
picture flat12bw.png -size 4000x3000 xc:white -type bilevel
SDL_VIDEODRIVER=dummy "$build/bench/decode_time" "$pics"/*.jpg "$pics"/*.png
