#!/usr/bin/env bash
# Decoding speed of our DirectShow graph beside ffmpeg on an H.264 clip whose first stream is
# audio (the video pin is found by its type):
#   bash platform/dshow/bench/run.sh [pairs] [720p|1080p|2160p]
# Both decode on the threads they take by default.
# Clips are made once and kept in $TMPDIR/zr-dshow-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-5}
SIZE=${2:-720p}
case "$SIZE" in
  720p) DIM=1280x720 LENGTH=30 ;;
  1080p) DIM=1920x1080 LENGTH=15 ;;
  2160p) DIM=3840x2160 LENGTH=6 ;;
  *) echo "size: 720p, 1080p or 2160p" >&2; exit 2 ;;
esac
CACHE=${TMPDIR:-/tmp}/zr-dshow-bench
CLIP=$CACHE/clip-$SIZE-${LENGTH}s-audio-first.mp4
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=$LENGTH \
    -f lavfi -i testsrc2=size=$DIM:rate=30:duration=$LENGTH -map 0:a -map 1:v \
    -c:a aac -c:v libx264 -preset fast -pix_fmt yuv420p "$CLIP.part.mp4"
  mv "$CLIP.part.mp4" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j4 --target dshow_decode_bench >/dev/null
echo "clip: $SIZE ($DIM, ${LENGTH} s, audio first)"
"$BUILD/bin/dshow_decode_bench" "$CLIP" "$RUNS"
