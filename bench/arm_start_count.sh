#!/usr/bin/env bash
# ARM instructions of a start on the handheld's processor (qemu's arm926), from the loader's
# first instruction to the settings menu's first frame, for the SD-card folder as packaged
# with the device's own SDL and as it would be with the sysroot's desktop SDL; beside each,
# the folder's size, its library count, the files mapped at that frame and what the program
# printed. Both run the package's own loader and libraries alone, in a bare environment, with
# SDL's in-memory video driver (emulation has no framebuffer) and no sound card, as on the
# device. Counts come from qemu-user's trace of one instruction per translation block, up to
# the mark that the first SDL_Flip makes in the trace of system calls: the tests' SDL_Flip
# stand-in (tests/support/flipstandin.c), preloaded and told to end there by DOVA_MAPS_FILE.
# Both runs go at once, one core each; a run takes a minute or two.
# Usage: bench/arm_start_count.sh [cross build folder, default build-armel]
set -euo pipefail
build=$(cd "${1:-build-armel}" && pwd)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
sysroot=$(cache DOVA_ARMEL_SYSROOT)
sdl=$(cache DOVA_ARMEL_SDL)
shim="$build/tests/flipcount.so"
[ -f "$shim" ] && [ -n "$sdl" ] || { echo "no $shim or device SDL: run scripts/arm-build first" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/scripts/arm-package" --folder "$build" "$sysroot" "$work/desktop"
"$here/scripts/arm-package" --folder "$build" "$sysroot" "$work/device" "$sdl"

# Writes <kind>.count, .maps and .printed for the folder <kind>.
count() { # kind
  local dir="$work/$1"
  mkfifo "$dir.log"
  awk '/^Trace/ { if (!done) n++; next }
       /dova-start-mark/ { done = 1 }
       END { print done ? n : "?" }' <"$dir.log" >"$dir.count" &
  (cd "$dir" && env -i SDL_VIDEODRIVER=dummy DOVA_MAPS_FILE="$dir.maps" LD_PRELOAD="$shim" \
     qemu-arm-static -cpu arm926 -singlestep -d exec,nochain -strace -D "$dir.log" \
     ./lib/ld-linux.so.3 --library-path "$dir/lib" ./dova >"$dir.printed" 2>&1 || true)
  wait
}
count desktop &
count device &
wait

printf '%-30s %14s %10s %10s %8s %8s\n' "SD-card folder" "instructions" "ratio" "size" "in lib/" "mapped"
for kind in desktop device; do
  read -r n <"$work/$kind.count"
  read -r base <"$work/desktop.count"
  printf '%-30s %14s %10s %10s %8s %8s\n' "$kind SDL" "$n" \
    "$(awk -v a="$n" -v b="$base" 'BEGIN { printf "%.2fx", a / b }')" \
    "$(du -sh --apparent-size "$work/$kind" | cut -f1)" \
    "$(find "$work/$kind/lib" -name '*.so*' | wc -l)" \
    "$(awk '$6 ~ /\.so/ && $6 !~ /flipcount/ { print $6 }' "$work/$kind.maps" | sort -u | wc -l)"
done
for kind in desktop device; do
  echo
  echo "$kind SDL, mapped at the first frame:"
  awk '$6 ~ /\.so/ && $6 !~ /flipcount/ { n = split($6, p, "/"); print p[n] }' "$work/$kind.maps" | sort -u | tr '\n' ' '
  echo
  echo "$kind SDL, printed at start: $(wc -l <"$work/$kind.printed") lines"
  sed 's/^/  /' "$work/$kind.printed"
done
