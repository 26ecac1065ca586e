#!/usr/bin/env bash
# Conversion speed: a clip resized and converted to H.264 + AAC in MP4 through the library's
# conversion object (the resize processor selected by moniker, bicubic) and through the ffmpeg
# program with the same settings (scale filter, bit rate, profile, GOP, B-frames; x264's default
# preset on both sides). Both decode on their default threads (ours has no other through the
# object); threads other than 0 are the H.264 encoder's on both sides, 0 leaves each encoder its
# default. Runs go in pairs, one of each in turn; the medians of the wall times and of the peak
# memory (maximum resident set) are printed with their ratios:
#   bash mmlib/objects/bench/run.sh [threads] [pairs] [seconds] [source size] [target size]
# Defaults: 0 (default) threads, 3 pairs, a 60 s 1920x1080 25 fps clip to 1280x720.
# The clip is made once in $TMPDIR/zrmm-convert-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD. The registry of the run is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
THREADS=${1:-0}
PAIRS=${2:-3}
SECONDS_=${3:-60}
SIZE=${4:-1920x1080}
TARGET=${5:-1280x720}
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
# The installation step, untimed: the modules' classes into the run's registry.
"$BUILD/bin/mmobjects_convert_bench" register "$BUILD/bin"
# Prints "<seconds> <peak kB>" of one command run under /usr/bin/time.
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null
  cat "$log"
  rm -f "$log"
}
ours() {
  measure "$BUILD/bin/mmobjects_convert_bench" "$CLIP" "$CACHE/ours.mp4" "$THREADS" "$RATE" "$TARGET" 2>"$CACHE/ours.log"
}
ENCODER_THREADS=()
[ "$THREADS" -gt 0 ] && ENCODER_THREADS=(-threads "$THREADS")
theirs() {
  measure ffmpeg -nostdin -v error -y -i "$CLIP" -vf "scale=${TARGET/x/:}" \
    -c:v libx264 "${ENCODER_THREADS[@]}" -b:v "$RATE" -profile:v main -bf 0 -g 250 -qmin 10 \
    -c:a aac -b:a 128k -ar 48000 -ac 2 -aac_pns 0 -aac_is 0 -aac_ms 0 -aac_tns 0 "$CACHE/ffmpeg.mp4"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
O=() T=()
for i in $(seq "$PAIRS"); do
  O+=("$(ours)")
  T+=("$(theirs)")
  echo "pair $i: zrmmConvert ${O[-1]}, ffmpeg ${T[-1]} (s, kB)"
done
ot=$(printf '%s\n' "${O[@]}" | cut -d' ' -f1 | median)
om=$(printf '%s\n' "${O[@]}" | cut -d' ' -f2 | median)
tt=$(printf '%s\n' "${T[@]}" | cut -d' ' -f1 | median)
tm=$(printf '%s\n' "${T[@]}" | cut -d' ' -f2 | median)
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$CACHE/ours.mp4")
echo "clip: $SIZE, 25 fps, $SECONDS_ s, H.264 + AAC to $TARGET MP4 (ours wrote $size), encoder threads ${THREADS/#0/default}, $RATE bit/s, median of $PAIRS pairs"
printf 'zrmmConvert: %.2f s, %d kB peak\nffmpeg:      %.2f s, %d kB peak\nratio:       time %.3f, memory %.3f\n' \
  "$ot" "$om" "$tt" "$tm" "$(echo "$ot / $tt" | bc -l)" "$(echo "$om / $tm" | bc -l)"
