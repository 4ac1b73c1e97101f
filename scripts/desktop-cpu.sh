#!/usr/bin/env bash
# What the desktop background costs, against a video player showing the same weather: the CPU
# of `nimbrel run --desktop` under Xvfb, as cores used over a span (the process's utime+stime
# over the wall time), for one 1080x1920 monitor and for two 1920x1080 side by side, in a still
# clear sky, a cloudy one, rain and a storm; then the same of mpv (software decoding, --vo=x11,
# 20 frames a second, looping) playing a film of each weather made by `nimbrel render --video`.
# Not part of the test run: it takes some ten minutes and wants a quiet machine.
#
#   scripts/desktop-cpu.sh [NIMBREL] [OUT]    (default build/nimbrel, out/desktop-cpu)
#
# NIMBREL_CPU_SECONDS sets the span (default 30), NIMBREL_CPU_CASES the weathers (default
# "still cloudy rain storm"), NIMBREL_CPU_LAYOUTS the monitors ("portrait pair"), NIMBREL_CPU_MPV=0
# leaves the player out.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/nimbrel}")
out=${2:-out/desktop-cpu}
span=${NIMBREL_CPU_SECONDS:-30}
cases=${NIMBREL_CPU_CASES:-"still cloudy rain storm"}
layouts=${NIMBREL_CPU_LAYOUTS:-"portrait pair"}
fps=20
at=2026-06-21T12:00Z
mkdir -p "$out"
out=$(realpath "$out")

for tool in Xvfb xrandr ffmpeg; do
  command -v "$tool" >/dev/null || { echo "desktop-cpu: needs $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done
if [ "${NIMBREL_CPU_MPV:-1}" != 0 ] && ! command -v mpv >/dev/null; then
  echo "desktop-cpu: installing mpv for the comparison" >&2
  apt-get install -y --no-install-recommends mpv >/dev/null
fi

# The weather of each case, as preference lines: condition, precipitation, wind (m/s), clouds.
weather() {
  case $1 in
    still) echo "45 0 0 0" ;;
    cloudy) echo "24 0 6 45" ;;
    rain) echo "46 14 6 90" ;;
    storm) echo "48 14 9 100" ;;
    *) echo "desktop-cpu: no case $1" >&2; exit 2 ;;
  esac
}

prefs_file() { # case -> a preference file holding its weather
  local file=$out/$1.prefs.xml
  read -r condition precip wind clouds <<<"$(weather "$1")"
  rm -f "$file"
  "$bin" prefs --file "$file" set --type int weather_condition_visuals_int="$condition" \
    weather_precipitation_amount_int="$precip" >/dev/null
  "$bin" prefs --file "$file" set --type float weather_windspeed_float="$wind" \
    weather_clouds_amount_float="$clouds" >/dev/null
  echo "$file"
}

film() { # case -> a ten-second film of its weather at 1080x1920
  local file=$out/$1.mp4 script=$out/$1.film.txt
  [ -s "$file" ] && { echo "$file"; return; }
  read -r condition precip wind clouds <<<"$(weather "$1")"
  printf 'pref weather_condition_visuals_int int %s\npref weather_precipitation_amount_int int %s\n' \
    "$condition" "$precip" >"$script"
  printf 'pref weather_windspeed_float float %s\npref weather_clouds_amount_float float %s\n' \
    "$wind" "$clouds" >>"$script"
  # 200 frames: the sky moves a few seconds a frame, as good as still.
  "$bin" render --video "$file" --from 2026-06-21T12:00 --to 2026-06-21T12:05 --step 0.025 \
    --fps "$fps" --size 1080x1920 --timezone UTC "$script" >"$out/$1.film.log" 2>&1
  echo "$file"
}

ticks() { # pid -> its utime+stime in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat"
}

presented() { # the frames shown on all outputs so far, from the run's --stats file
  [ -n "${stats:-}" ] && [ -s "$stats" ] && awk '$1 == "output" {n += $NF} END {print n + 0}' "$stats" || echo 0
}

# Starts `$@` on the display, lets it settle for `settle` seconds, and prints the cores it uses
# over the span.
measure() {
  "$@" >>"$out/run.log" 2>&1 &
  local pid=$! hz
  hz=$(getconf CLK_TCK)
  sleep "${settle:-8}"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "failed"
    return
  fi
  local t0 w0 t1 w1 f0 f1
  t0=$(ticks "$pid")
  f0=$(presented)
  w0=$(date +%s.%N)
  sleep "$span"
  t1=$(ticks "$pid")
  f1=$(presented)
  w1=$(date +%s.%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" -v s="$w0" -v e="$w1" -v hz="$hz" -v f="$((f1 - f0))" -v st="${stats:-}" \
    'BEGIN {printf "%.2f", (b - a) / hz / (e - s); if (st != "") printf " (%.1f frames/s shown)", f / (e - s)}'
}

display=$((200 + RANDOM % 300))
server() { # layout -> starts Xvfb with its monitors
  local screen
  case $1 in
    portrait) screen=1080x1920x24 ;;
    pair) screen=3840x1080x24 ;;
  esac
  Xvfb ":$display" -screen 0 "$screen" -nolisten tcp -noreset >>"$out/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do DISPLAY=:$display xrandr >/dev/null 2>&1 && break; sleep 0.1; done
  if [ "$1" = pair ]; then
    DISPLAY=:$display xrandr --setmonitor L 1920/508x1080/286+0+0 screen >/dev/null
    DISPLAY=:$display xrandr --setmonitor R 1920/508x1080/286+1920+0 none >/dev/null
  fi
}
trap '[ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; true' EXIT

printf '%-9s %-8s %s\n' layout weather "cores (nimbrel run --desktop, then mpv)" | tee "$out/result.txt"
for layout in $layouts; do
  server "$layout"
  for c in $cases; do
    prefs=$(prefs_file "$c")
    # The scene's clouds fade out over its first minute (a fade of ten seconds' time constant):
    # the still sky is measured once they are gone.
    settle=8
    [ "$c" = still ] && settle=${NIMBREL_CPU_SETTLE:-70}
    stats=$out/$layout-$c.stats
    rm -f "$stats"
    live=$(stats=$stats settle=$settle DISPLAY=:$display HOME=$out XDG_CURRENT_DESKTOP= measure "$bin" run \
      --desktop --prefs "$prefs" --fps "$fps" --at "$at" --timezone UTC --stats "$stats")
    player=-
    if [ "$layout" = portrait ] && [ "${NIMBREL_CPU_MPV:-1}" != 0 ]; then
      movie=$(film "$c")
      player=$(stats= DISPLAY=:$display measure mpv --vo=x11 --hwdec=no --no-audio --loop-file=inf --fps="$fps" \
        --geometry=0:0 --no-border --input-terminal=no --really-quiet --log-file="$out/mpv-$c.log" "$movie" \
        </dev/null)
    fi
    printf '%-9s %-8s %s %s\n' "$layout" "$c" "$live" "$player" | tee -a "$out/result.txt"
  done
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
