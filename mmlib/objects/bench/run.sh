#!/usr/bin/env bash
# Conversion speed: a clip to H.264 + AAC in MP4 through the library's conversion object and
# through the ffmpeg program with the same settings (bit rate, profile, GOP, B-frames, threads;
# x264's default preset on both sides), best of a few runs each; both times, the ratio and the
# peak memory (maximum resident set) printed:
#   bash mmlib/objects/bench/run.sh [threads] [runs] [seconds] [size]
# Defaults: 4 threads, 3 runs, a 20 s 1280x720 25 fps clip (a 60 s 1080p clip: 4 3 60 1920x1080).
# The clip is made once in $TMPDIR/zrmm-convert-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD. The registry of the run is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
THREADS=${1:-4}
RUNS=${2:-3}
SECONDS_=${3:-20}
SIZE=${4:-1280x720}
RATE=2000000
CACHE=${TMPDIR:-/tmp}/zrmm-convert-bench
CLIP=$CACHE/clip-$SIZE-${SECONDS_}s.mp4
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$SIZE:rate=25:duration=$SECONDS_" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$SECONDS_" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -shortest "$CLIP.part.mp4"
  mv "$CLIP.part.mp4" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j3 --target mmobjects_convert_bench >/dev/null
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
export ZR_REGISTRY_DIR=$REG
# Prints "<seconds> <peak kB>" of one command run under /usr/bin/time.
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
  cat "$log"
  rm -f "$log"
}
best() { sort -n | head -1; }
ours=$(for i in $(seq "$RUNS"); do
  measure "$BUILD/bin/mmobjects_convert_bench" "$CLIP" "$CACHE/ours.mp4" "$THREADS" "$RATE" "$BUILD/bin"
done | best)
theirs=$(for i in $(seq "$RUNS"); do
  measure ffmpeg -nostdin -v error -y -threads "$THREADS" -i "$CLIP" \
    -c:v libx264 -threads "$THREADS" -b:v "$RATE" -profile:v main -bf 0 -g 250 -qmin 10 \
    -c:a aac -b:a 128k -ar 48000 -ac 2 -aac_pns 0 -aac_is 0 -aac_ms 0 -aac_tns 0 "$CACHE/ffmpeg.mp4"
done | best)
read -r ot om <<<"$ours"
read -r tt tm <<<"$theirs"
echo "clip: $SIZE, 25 fps, $SECONDS_ s, H.264 + AAC to MP4, $THREADS threads, $RATE bit/s, best of $RUNS"
printf 'zrmmConvert: %.2f s, %d kB peak\nffmpeg:      %.2f s, %d kB peak\nratio:       time %.3f, memory %.3f\n' \
  "$ot" "$om" "$tt" "$tm" "$(echo "$ot / $tt" | bc -l)" "$(echo "$om / $tm" | bc -l)"
