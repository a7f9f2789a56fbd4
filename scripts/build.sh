#!/usr/bin/env bash
# Configures and builds vidorra into build/ (the executable is build/bin/vidorra).
# With target names (CMake targets, e.g. vidorra vidorra_web), builds only those and what
# they need; without, everything, the tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$jobs" "${targets[@]}"
