#!/usr/bin/env bash
# Decoding speed of the VP8 plug-in (system splitter -> ZDecVP8 -> Null Renderer) beside
# `ffmpeg -c:v libvpx` on the same VP8 clip (AVI, 1280x720, 30 fps), both on their default threads:
#   bash plugins/vp8dec/bench/run.sh [pairs] [seconds]
# The clip is made once and kept in $TMPDIR/zm-plugin-bench; the benchmark builds (Release) in
# build/bench, or in the configured build $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-5}
SECONDS_LONG=${2:-20}
CACHE=${TMPDIR:-/tmp}/zm-plugin-bench
CLIP=$CACHE/vp8-720p-${SECONDS_LONG}s.avi
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=$SECONDS_LONG \
    -c:v libvpx -deadline realtime -cpu-used 8 -b:v 2M -g 60 -pix_fmt yuv420p "$CLIP.part.avi"
  mv "$CLIP.part.avi" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
if [ -z "${ZR_BENCH_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
fi
cmake --build "$BUILD" -j3 --target vp8dec_bench ZDecVP8 >/dev/null
echo "clip: VP8 1280x720, ${SECONDS_LONG} s; ours vs ffmpeg's libvpx decoder, default threads each"
"$BUILD/bin/vp8dec_bench" "$(find "$BUILD" -name ZDecVP8.so -print -quit)" \
  "{D2660AC1-C95D-4CCB-84D7-26908947F71E}" video "$CLIP" "$RUNS" -- -c:v libvpx
