#!/usr/bin/env bash
# CPU time the real program uses while it shows one still picture for 10 s, the no-pictures
# screen for 10 s and the settings menu for 10 s, each as a share of one core (from
# /proc/PID/stat).
# Runs dova from a temporary run folder under a private Xvfb.
# Usage: bench/idle_cpu.sh [build folder] [seconds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
run=$(mktemp -d)
xvfb=""
dova=""
finish() {
    [ -n "$dova" ] && kill -KILL "$dova" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$run"
}
trap finish EXIT
cp "$build/dova" "$build/Vera.ttf" "$run/"
mkdir -p "$run/pictures" "$run/empty" "$run/plugins"
convert -size 320x240 xc:red "$run/pictures/a.bmp"
# A display number of its own, from the server (a guessed one may be another user's).
exec 5>"$run/displaynum"
Xvfb -displayfd 5 -screen 0 640x480x16 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$run/displaynum" ] && break; sleep 0.1; done
display=:$(cat "$run/displaynum")

ticks() { # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Starts dova on folder $1 (delay 0, no caption, no transition), leaves the menu with Return
# unless $2 is "menu", and prints the CPU share it takes over the following $seconds.
share() {
    printf '%s\n0\n0\n1\n0\n0\n1000\n' "$run/$1" >"$run/dova.cfg"
    (cd "$run" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec ./dova >/dev/null 2>&1) &
    dova=$!
    local window
    window=$(DISPLAY=$display timeout 20 xdotool search --sync --classname '^dova$' | head -1)
    sleep 1
    [ "${2:-}" = menu ] || DISPLAY=$display xdotool windowfocus --sync "$window" key Return
    sleep 2
    local before after hz
    before=$(ticks "$dova")
    sleep "$seconds"
    after=$(ticks "$dova")
    hz=$(getconf CLK_TCK)
    # SIGKILL: SDL turns SIGTERM into a quit request, which the no-pictures screen ignores.
    kill -KILL "$dova" 2>/dev/null || true
    wait "$dova" 2>/dev/null || true
    dova=""
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f%%\n", 100 * t / hz / s }'
}

echo "idle show, CPU share of one core: $(share pictures)"
echo "no-pictures screen, CPU share of one core: $(share empty)"
echo "settings menu, CPU share of one core: $(share pictures menu)"
