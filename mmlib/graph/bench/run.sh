#!/usr/bin/env bash
# Build-to-running time of an H.264 + AAC MP4 graph through the graph builder, beside a bare
# filter graph doing the same:
#   bash mmlib/graph/bench/run.sh [runs]
# The clip is made once in $TMPDIR/zr-graph-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-20}
CACHE=${TMPDIR:-/tmp}/zr-graph-bench
CLIP=$CACHE/clip-640x360-5s.mp4
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=5 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=5 \
    -c:v libx264 -preset fast -pix_fmt yuv420p -c:a aac "$CLIP.part.mp4"
  mv "$CLIP.part.mp4" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j4 --target mmgraph_bench >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bin/mmgraph_bench" "$CLIP" "$RUNS"
