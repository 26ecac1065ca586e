#!/usr/bin/env bash
# Start-up with 1,000 tasks to the main window shown (goal: under 1 s) and the exit that saves
# them (goal: under 200 ms):
#   bash converter/app/bench/run.sh
# Builds (Release) in build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target qv_startup_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bin/qv_startup_bench"
