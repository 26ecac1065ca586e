#!/usr/bin/env bash
# Builds the registry-script parser's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   run.sh SECONDS [libFuzzer options...]
# The build and the corpus live in build-regscript-fuzz at the top of the tree (FUZZ_OUT to move it).
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${FUZZ_OUT:-$root/build-regscript-fuzz}
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined \
  -I"$root/platform/win32/include" -I"$root/platform/com/include" -I"$here/../include" \
  "$here/../src/regscript.cpp" "$here/regscript_fuzz.cpp" -o "$out/regscript_fuzz"
cd "$out"
exec ./regscript_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" corpus "$here/seeds/regscript_fuzz"
