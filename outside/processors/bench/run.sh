#!/usr/bin/env bash
# CPU per frame of resizing 1080p to 854x480 (bicubic, one thread): the resize processor beside
# ffmpeg's scale filter. Each side's cost of making and moving the pictures is measured apart and
# taken off.
#   outside/processors/bench/run.sh [frames] [build folder]
set -euo pipefail
frames=${1:-200}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/plain}
cmake --build "$build" -j4 --target zmvproc_resize_bench ZMVProc >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 10 -f rawvideo -pix_fmt yuv420p "$tmp/in.yuv"

# ffmpeg: user+system time of the run with the scale filter less the run without it, each the
# least of three runs (a busy machine only adds time).
cpu1() {
  ffmpeg -nostdin -benchmark -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 25 \
    -stream_loop -1 -i "$tmp/in.yuv" -frames:v "$frames" "$@" -f null - 2>&1 |
    sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' | awk '{print $1 + $2}'
}
cpu() {
  { cpu1 "$@"; cpu1 "$@"; cpu1 "$@"; } | sort -g | head -1
}
run() {
  local mode=$1 accuracy=$2 flags=$3
  local base scaled ours theirs
  base=$(cpu)
  scaled=$(cpu -vf "scale=854:480:flags=$flags")
  theirs=$(awk -v a="$scaled" -v b="$base" -v n="$frames" 'BEGIN { printf "%.3f", (a - b) * 1000 / n }')
  ours=$("$build/bin/zmvproc_resize_bench" "$build/bin/ZMVProc.so" "$tmp/in.yuv" "$frames" 854 480 "$mode" "$accuracy")
  printf '%-50s ours %7.3f ms/frame   ffmpeg scale %7.3f ms/frame   ratio %.2f\n' "$flags" "$ours" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
}
run 4 0 bicubic
run 4 3 bicubic+accurate_rnd+full_chroma_int+full_chroma_inp
run 1 0 fast_bilinear
