#!/usr/bin/env bash
# Remuxing speed of the ISO multiplexer beside ffmpeg -c copy: 60 s of 1080p H.264 + AAC into MP4.
#   bash outside/muxes/bench/run.sh [runs]
# The clip is made once and kept in $TMPDIR/zm-mux-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-3}
CACHE=${TMPDIR:-/tmp}/zm-mux-bench
CLIP=$CACHE/clip-1080p-60s.mp4
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
    -c:v libx264 -preset ultrafast -b:v 8M -pix_fmt yuv420p -c:a aac "$CLIP.part.mp4"
  mv "$CLIP.part.mp4" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j4 --target zm_mux_bench >/dev/null
echo "clip: 1080p, 60 s, H.264 + AAC ($(du -h "$CLIP" | cut -f1))"
"$BUILD/bin/zm_mux_bench" "$CLIP" "$CACHE" "$RUNS"
