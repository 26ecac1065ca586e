#!/usr/bin/env bash
# The tasks file of 1,000 tasks loaded and saved (goal: under 100 ms each), and a task's records:
#   bash converter/model/bench/run.sh [benchmark options]
# Builds (Release) in build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target qv_tasks_file_bench qv_model_bench >/dev/null
"$BUILD/bin/qv_tasks_file_bench" "$@"
"$BUILD/bin/qv_model_bench" "$@"
