#!/usr/bin/env bash
# Builds the animation control's AVI reader fuzz target with clang (libFuzzer, ASan, UBSan) and
# runs it, seeded with small clips made by ffmpeg.
#   run.sh SECONDS [libFuzzer options...]
# The build and the corpus live in build-avi-fuzz at the top of the tree (FUZZ_OUT to move it).
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${FUZZ_OUT:-$root/build-avi-fuzz}
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$here/../src" \
  "$here/avi_fuzz.cpp" "$here/../src/controls_avi.cpp" -o "$out/avi_fuzz"
if [ -z "$(ls -A "$out/corpus")" ]; then
  for fmt in bgr24 pal8 rgb555le bgra; do
    ffmpeg -v error -y -f lavfi -i testsrc=size=8x6:rate=5 -frames:v 2 -vf format=$fmt -c:v rawvideo \
      -pix_fmt $fmt "$out/corpus/seed_$fmt.avi" || true
  done
fi
cd "$out"
exec ./avi_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" corpus
