#!/usr/bin/env bash
# Builds the moniker collections' fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   run.sh SECONDS [libFuzzer options...]
# The build is build/fuzz at the top of the tree (as scripts/fuzz.sh makes it); the corpus is
# build/fuzz/corpus/mmcollections_media_fuzz, seeded from seeds/mmcollections_media_fuzz.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j4 --target mmcollections_media_fuzz
corpus=build/fuzz/corpus/mmcollections_media_fuzz
mkdir -p "$corpus"
exec build/fuzz/bin/mmcollections_media_fuzz -max_total_time="$seconds" -print_final_stats=1 "$@" "$corpus" \
  "$here/seeds/mmcollections_media_fuzz"
