#!/usr/bin/env bash
# Builds the still-image encoder's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   run.sh SECONDS [libFuzzer options...]
# The build and the corpus live in build-still-fuzz at the top of the tree (FUZZ_OUT to move it);
# the corpus starts from seeds/still_fuzz.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${FUZZ_OUT:-$root/build-still-fuzz}
mkdir -p "$out/corpus" "$out/obj"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined
       -I"$root/platform/win32/include" -I"$here/../include" -I"$here/../src")
# Each source on its own, so that only the vector forms get their instruction sets.
objs=()
for src in "$here"/../src/*.cpp "$here/still_fuzz.cpp"; do
  extra=()
  case "$(basename "$src")" in
    still_simd_sse2.cpp) extra=(-msse2) ;;
    still_simd_avx2.cpp) extra=(-mavx2) ;;
  esac
  obj="$out/obj/$(basename "$src" .cpp).o"
  clang++ "${flags[@]}" "${extra[@]}" -c "$src" -o "$obj"
  objs+=("$obj")
done
clang++ "${flags[@]}" "${objs[@]}" -o "$out/still_fuzz"
cd "$out"
exec ./still_fuzz -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$@" corpus "$here/seeds/still_fuzz"
