#!/usr/bin/env bash
# Drawing speed of the task lists: a details list of 10,000 tasks scrolling a page and a
# thumbnails list of 1,000 tasks painting a screen, each frame's time printed.
#   bash framework/ui/bench/run.sh [frames] [window width] [window height]
# Builds in build/plain (configured with -DZR_BENCHMARKS=ON), or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
BUILD=${ZR_BENCH_BUILD:-build/plain}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target fw_ui_task_lists_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bin/fw_ui_task_lists_bench" "${1:-200}" "${2:-1280}" "${3:-800}"
