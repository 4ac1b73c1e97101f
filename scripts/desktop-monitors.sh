#!/bin/bash
# What each monitor costs `nimbrel run --desktop`: the start-up to the first frame on every
# monitor and the resident memory once it has settled, under Xvfb and openbox with one, two and
# three XRandR monitors of 1920x1080 side by side, then two of which one goes (what its going
# gives back). The run's instant is pinned, as the tests pin it.
# Usage: scripts/desktop-monitors.sh [NIMBREL] [REPEATS]   (default build/nimbrel, 3)
set -eu
NIMBREL=$(realpath "${1:-build/nimbrel}")
REPEATS=${2:-3}
WORK=$(mktemp -d)
trap 'kill "$WM" "$XVFB" 2>/dev/null; rm -rf "$WORK"' EXIT

# A display number that no other server holds.
D=90
while [ -e "/tmp/.X$D-lock" ]; do D=$((D + 1)); done
Xvfb ":$D" -screen 0 5760x1080x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
sleep 1
DISPLAY=":$D" openbox >/dev/null 2>&1 &
WM=$!
sleep 1

monitors() { # how many
    for m in A B C; do DISPLAY=":$D" xrandr --delmonitor "$m" >/dev/null 2>&1 || true; done
    DISPLAY=":$D" xrandr --setmonitor A 1920/508x1080/286+0+0 screen >/dev/null
    [ "$1" -lt 2 ] || DISPLAY=":$D" xrandr --setmonitor B 1920/508x1080/286+1920+0 none >/dev/null
    [ "$1" -lt 3 ] || DISPLAY=":$D" xrandr --setmonitor C 1920/508x1080/286+3840+0 none >/dev/null
}
drawn() { # outputs that have shown a frame
    [ -f "$WORK/stats" ] && awk '$1 == "output" && $7 >= 1' "$WORK/stats" | wc -l || echo 0
}
rss() { awk '/VmRSS/ { print $2 }' "/proc/$1/status"; }
start() { # monitors
    rm -f "$WORK/stats"
    HOME=$WORK DISPLAY=":$D" XDG_CURRENT_DESKTOP='' "$NIMBREL" run --desktop --prefs "$WORK/prefs.xml" \
        --stats "$WORK/stats" --at 2026-06-21T12:00Z --timezone UTC >>"$WORK/run.log" 2>&1 &
    RUN=$!
    local t0
    t0=$(date +%s.%N)
    until [ "$(drawn)" -ge "$1" ]; do sleep 0.01; done
    STARTUP=$(echo "$(date +%s.%N) - $t0" | bc)
}
stop() { kill "$RUN"; wait "$RUN" 2>/dev/null || true; }

for n in 1 2 3; do
    monitors "$n"
    for _ in $(seq "$REPEATS"); do
        start "$n"
        stop
        echo "monitors $n: start-up ${STARTUP}s"
    done
    start "$n"
    sleep 8
    echo "monitors $n: resident $(rss "$RUN") kB"
    stop
done
monitors 2
start 2
sleep 8
before=$(rss "$RUN")
DISPLAY=":$D" xrandr --delmonitor B >/dev/null
sleep 8
echo "monitors 2, then 1: resident $before kB, then $(rss "$RUN") kB"
stop
