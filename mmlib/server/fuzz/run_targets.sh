#!/usr/bin/env bash
# Builds one of the server area's CMake fuzz targets with clang (libFuzzer, ASan, UBSan) and runs
# it (run.sh runs the frame-capture target).
#   [TARGET=mmserver_player_types_fuzz] run_targets.sh SECONDS [libFuzzer options...]
# TARGET defaults to mmserver_check_bytes_fuzz (the source detection). The build is build/fuzz at
# the top of the tree (as scripts/fuzz.sh makes it); the corpus is build/fuzz/corpus/<target>,
# seeded from seeds/<target> when that exists.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
target=${TARGET:-mmserver_check_bytes_fuzz}
cmake --build build/fuzz -j4 --target "$target"
corpus=build/fuzz/corpus/$target
mkdir -p "$corpus"
seeds=()
if [ -d "$here/seeds/$target" ]; then seeds=("$here/seeds/$target"); fi
exec "build/fuzz/bin/$target" -max_total_time="$seconds" -print_final_stats=1 "$@" "$corpus" "${seeds[@]}"
