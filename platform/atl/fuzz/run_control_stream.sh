#!/usr/bin/env bash
# Builds the control stream loader's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it
# from its seeds:
#   run_control_stream.sh SECONDS [libFuzzer options...]
# The build is build/fuzz at the top of the tree (shared with scripts/fuzz.sh); the corpus is
# build/fuzz/corpus/atl_control_stream_fuzz.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j2 --target atl_control_stream_fuzz
corpus=build/fuzz/corpus/atl_control_stream_fuzz
mkdir -p "$corpus"
exec build/fuzz/bin/atl_control_stream_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" \
  "$corpus" "$here/seeds/atl_control_stream_fuzz"
