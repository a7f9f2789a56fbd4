#!/bin/sh
# Prints the main window's performance figures against plain baselines, on the demo devices.
#   bench/soak_bench.sh [BUILD_DIR]     (default: build)
set -e
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
bench="$build/tests/soak_bench"
export QT_QPA_PLATFORM=offscreen
export GST_PLUGIN_PATH="$build/gst-plugins"
export VIDORRA_DEMO_DEVICES=camera,microphone
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.debug=false"
# The framework's chatter goes to a log; the figures come on standard output.
log=$(mktemp /tmp/soak_bench.XXXXXX.log)
exec 2>"$log"
echo "diagnostics: $log"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
echo "machine: $(nproc) cores, $(date +%F)"
"$bench" cpu 10
for i in 1 2 3; do
    "$bench" firstframe "$(date +%s%N)"
done
"$bench" list 10000
"$bench" ticks
