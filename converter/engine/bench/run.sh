#!/usr/bin/env bash
# Thumbnails of 100 files and the media information of one file, ours beside ffmpeg's and
# ffprobe's for the same files in the same run, on two cores:
#   bash converter/engine/bench/run.sh [runs]
# The files (a mix of MPEG-4 AVI, H.264 MP4 and MPEG-2 program streams, 320x240, 2 s) are made
# once and kept in $TMPDIR/zr-media-bench; the benchmark builds (Release) in build/bench, or in
# $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-5}
CACHE=${TMPDIR:-/tmp}/zr-media-bench
mkdir -p "$CACHE/files"
src="-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2"
[ -s "$CACHE/a.avi" ] || ffmpeg -nostdin -v error -y $src -c:v mpeg4 -c:a mp3 "$CACHE/a.avi"
[ -s "$CACHE/b.mp4" ] || ffmpeg -nostdin -v error -y $src -c:v libx264 -pix_fmt yuv420p -c:a aac "$CACHE/b.mp4"
[ -s "$CACHE/c.mpg" ] || ffmpeg -nostdin -v error -y $src -c:v mpeg2video -c:a mp2 "$CACHE/c.mpg"
if [ "$(ls "$CACHE/files" | wc -l)" != 100 ]; then
  rm -f "$CACHE/files"/*
  for i in $(seq -w 0 99); do
    case $((10#$i % 3)) in 0) f=a.avi ;; 1) f=b.mp4 ;; *) f=c.mpg ;; esac
    cp "$CACHE/$f" "$CACHE/files/$i-$f"
  done
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target qv_engine_media_bench >/dev/null
ZR_BENCH_DIR="$CACHE/files" ZR_BENCH_FILE="$CACHE/b.mp4" ZR_BENCH_RUNS="$RUNS" \
  taskset -c 2,3 "$BUILD/bin/qv_engine_media_bench" --gtest_brief=1 | grep -v '^\[' || true
