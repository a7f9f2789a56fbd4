#!/usr/bin/env bash
# Installs what is missing, builds, and starts vidorra (under Xvfb when there is no display,
# with the demo camera/microphone when the machine has none). Its own lines read
# "vidorra.run: ...", as the program's read "vidorra.<area>: ...".
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# The build speaks only when it fails: the console is the program's.
[[ -x build/bin/vidorra ]] || echo "vidorra.run: building into build/ (the first build takes several minutes)"
build_log=$(mktemp)
# Only what this run needs: the program, its browser library and the demo devices' plugin
# (./test.sh builds the rest).
if ! ./scripts/build.sh vidorra vidorra_web gstvidorrademo >"$build_log" 2>&1; then
  cat "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"
source scripts/devices.sh

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  n=99
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  echo "vidorra.run: no display: starting vidorra under Xvfb on DISPLAY=:$n (1280x800)"
  # Its own session: a Ctrl+C for the program must not take the display away first.
  setsid Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.05; done
  export DISPLAY=":$n"
  build/bin/vidorra &
  app=$!
  # A stop request goes to the program, which completes a recording and writes its
  # settings; the display goes only after it has ended.
  trap 'kill -TERM "$app" 2>/dev/null || true' TERM INT HUP
  while kill -0 "$app" 2>/dev/null; do wait "$app" || true; done
else
  exec build/bin/vidorra
fi
