#!/usr/bin/env bash
# Builds the transport packet dispatcher's fuzz target with clang (libFuzzer, ASan, UBSan) over
# the platform libraries of the plain build, and runs it.
#   run_packet.sh SECONDS [libFuzzer options...]
# The plain build must exist (build/plain); the fuzz build and corpus live in build-media-fuzz
# at the top of the tree (FUZZ_OUT to move it).
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${FUZZ_OUT:-$root/build-media-fuzz}
lib=$root/build/plain/bin
mkdir -p "$out/corpus"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined
       -I"$root/platform/win32/include" -I"$root/platform/com/include" -I"$root/mmlib")
clang++ "${flags[@]}" "$here/packet_fuzz.cpp" "$here/../packet_dispatcher.cpp" \
  "$root/platform/com/src/mime_sniff.cpp" -L"$lib" -Wl,-rpath,"$lib" -lzr_com -lzr_win32 -o "$out/packet_fuzz"
cd "$out"
exec ./packet_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" corpus
