#!/usr/bin/env bash
# Decoding speed of our DirectShow graph beside ffmpeg on a 30 s 1280x720 H.264 clip:
#   bash platform/dshow/bench/run.sh [threads] [runs]
# The clip is made once and kept in $TMPDIR/zr-dshow-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
THREADS=${1:-1}
RUNS=${2:-3}
CACHE=${TMPDIR:-/tmp}/zr-dshow-bench
CLIP=$CACHE/clip-720p-30s.mp4
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 \
    -c:v libx264 -preset medium -pix_fmt yuv420p "$CLIP.part.mp4"
  mv "$CLIP.part.mp4" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target dshow_decode_bench >/dev/null
"$BUILD/bin/dshow_decode_bench" "$CLIP" "$THREADS" "$RUNS"
