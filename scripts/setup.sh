#!/usr/bin/env bash
# Installs the Debian packages Nimbrel builds and tests with. Safe to run again:
# apt-get is asked only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkgconf clang-format clang libclang-rt-14-dev
  libglm-dev libglfw3-dev libegl-dev libegl1-mesa-dev libgl1-mesa-dri libgles-dev libgl-dev libgbm-dev
  libimgui-dev libstb-dev fonts-dejavu-core libpng-dev libtomlplusplus-dev libpugixml-dev libicu-dev nlohmann-json3-dev
  libcli11-dev libcurl4-openssl-dev libfmt-dev libnova-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils faketime
  ffmpeg lintian
  libx11-dev libxrandr-dev libxext-dev libxss-dev libwayland-dev libwayland-bin wayland-protocols libglib2.0-dev
  icewm xterm wmctrl xdotool x11-xserver-utils x11-apps imagemagick
  systemd desktop-file-utils sway grim foot passwd faketime fish
  libgtk-4-dev libadwaita-1-dev at-spi2-core python3-pyatspi dbus-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
