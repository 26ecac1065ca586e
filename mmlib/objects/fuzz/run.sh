#!/usr/bin/env bash
# Builds a settings loader's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it from its
# seeds:
#   [TARGET=mmobjects_play_settings_fuzz] run.sh SECONDS [libFuzzer options...]
# The target is the conversion settings loader's unless TARGET names another. The build is
# build/fuzz at the top of the tree (shared with scripts/fuzz.sh); the corpus is
# build/fuzz/corpus/<target>.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
target=${TARGET:-mmobjects_settings_fuzz}
cmake --build build/fuzz -j3 --target "$target"
corpus=build/fuzz/corpus/$target
mkdir -p "$corpus"
# The object's collections read a registry: the run gets one of its own.
reg=$(mktemp -d)
trap 'rm -rf "$reg"' EXIT
export ZR_REGISTRY_DIR=$reg
exec build/fuzz/bin/"$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" \
  "$corpus" "$here/seeds/$target"
