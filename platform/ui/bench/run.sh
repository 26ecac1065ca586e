#!/usr/bin/env bash
# Drawing speed of the video renderer's window: 1080p at 60 frames a second into a shown window
# on the offscreen platform.
#   bash platform/ui/bench/run.sh [frames] [window width] [window height]
# The pictures are made once (ffmpeg) in $TMPDIR/zr-ui-bench; the benchmark builds in
# build/plain, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
CACHE=${TMPDIR:-/tmp}/zr-ui-bench
PICTURES=$CACHE/testsrc2-1080p-i420-12.yuv
mkdir -p "$CACHE"
if [ ! -s "$PICTURES" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=60 -frames:v 12 -pix_fmt yuv420p \
    -f rawvideo "$PICTURES.part"
  mv "$PICTURES.part" "$PICTURES"
fi
BUILD=${ZR_BENCH_BUILD:-build/plain}
cmake --build "$BUILD" -j2 --target ui_video_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/bin/ui_video_bench" "$PICTURES" "${1:-300}" "${2:-1280}" "${3:-720}"
