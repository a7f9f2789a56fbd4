#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test vidorra.
# Quick when everything is present: dpkg is asked first, apt-get only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config dpkg-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  libgl-dev libglx-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  gstreamer1.0-pulseaudio gstreamer1.0-pipewire gstreamer1.0-alsa libpulse-dev
  pulseaudio pulseaudio-utils
  pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon # the PipeWire stack users run, started per test
  qt6-translations-l10n # Qt's own dialog texts in Chinese
  fonts-noto-cjk fontconfig
  xvfb xauth x11-utils
  xdg-utils
  librsvg2-bin # the program's icon drawn from its svg at build time
  appstream lintian # the packaging test: AppStream validation, lintian on the .deb
  ffmpeg
  gdb # a hung test program prints its threads' stacks
  python3
  gstreamer1.0-x xdotool # the display benchmark: bare ximagesink baselines and clicks
  openbox # the on-screen tests: a reparenting window manager, as on users' desktops
  weston qt6-wayland # the display benchmark on Wayland (headless weston, the program's Qt plugin)
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
