#!/usr/bin/env bash
# Encoding speed: a 30 s 720p clip to H.264 + AAC in MP4 through our graph and through the
# ffmpeg program with the same settings (bit rate, profile, GOP, B-frames; x264's default preset
# on both sides), best of a few runs each, both times printed. Both decode on their default
# threads; threads other than 0 are the H.264 encoder's on both sides, 0 (the default) leaves
# each encoder its own:
#   bash outside/encoders/bench/run.sh [threads] [runs] [bit rate]
# The clip is made once in $TMPDIR/zm-encode-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD. The registry of the run is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
THREADS=${1:-0}
RUNS=${2:-3}
RATE=${3:-2000000}
CACHE=${TMPDIR:-/tmp}/zm-encode-bench
CLIP=$CACHE/clip-720p-30s.avi
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=30 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=30 \
    -c:v mpeg4 -q:v 2 -c:a pcm_s16le -ac 2 "$CLIP.part.avi"
  mv "$CLIP.part.avi" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j4 --target zm_encode_bench >/dev/null
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
export ZR_REGISTRY_DIR=$REG
best() { sort -n | head -1; }
ENCODER_THREADS=()
[ "$THREADS" -gt 0 ] && ENCODER_THREADS=(-threads "$THREADS")
ours=$(for i in $(seq "$RUNS"); do
  "$BUILD/bin/zm_encode_bench" "$CLIP" "$CACHE/ours.mp4" "$THREADS" "$RATE" "$BUILD/bin"
done | best)
theirs=$(for i in $(seq "$RUNS"); do
  s=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -i "$CLIP" \
    -c:v libx264 "${ENCODER_THREADS[@]}" -b:v "$RATE" -profile:v main -bf 0 -g 250 -qmin 10 \
    -c:a aac -b:a 128k -ar 48000 -ac 2 -aac_pns 0 -aac_is 0 -aac_ms 0 -aac_tns 0 "$CACHE/ffmpeg.mp4"
  e=$(date +%s.%N)
  echo "$e - $s" | bc -l
done | best)
echo "clip: 720p (1280x720, 25 fps, 30 s), encoder threads ${THREADS/#0/default}, $RATE bit/s, best of $RUNS"
printf 'our graph:  %.2f s\nffmpeg:     %.2f s\nratio:      %.3f\n' "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
