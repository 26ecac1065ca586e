#!/usr/bin/env bash
# Scrolling the thumbnails task list of 1,000 real tasks a page at a time (goal: under 16 ms):
#   bash converter/views/bench/run.sh [pages] [window width] [window height]
# Builds (Release) in build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target qv_views_items_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bin/qv_views_items_bench" "${1:-200}" "${2:-1280}" "${3:-800}" | grep -v '^page '
