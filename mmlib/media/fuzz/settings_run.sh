#!/usr/bin/env bash
# Builds the settings text reader's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   settings_run.sh SECONDS [libFuzzer options...]
# The build lives in build/fuzz at the top of the tree (as scripts/fuzz.sh has it); only this
# target and the layers it links are built.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "${FUZZ_JOBS:-4}" --target mmmedia_settings_fuzz
corpus=build/fuzz/corpus/mmmedia_settings_fuzz
mkdir -p "$corpus"
exec build/fuzz/bin/mmmedia_settings_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" \
  "$corpus" "$here/seeds/mmmedia_settings_fuzz"
