#!/usr/bin/env bash
# Decoding speed of a WebM VP8+Vorbis clip (1280x720, 30 fps, 48 kHz stereo) rendered by RenderFile
# through our demultiplexer ZMMkvDmx and decoders ZDecVP8 and ZDecVorbis into Null Renderers, beside
# `ffmpeg -i clip -f null -` (its own decoders), both on their default threads, whole processes, paired:
#   bash plugins/mkvdmx/bench/run.sh [pairs] [seconds] [ffmpeg decoder options...]
# e.g. `run.sh 5 60 -c:v libvpx -c:a libvorbis` measures against the same libraries as ours.
# The clip is made once and kept in $TMPDIR/zm-plugin-bench; the benchmark builds (Release) in
# build/bench, or in the configured build $ZR_BENCH_BUILD. The registry of the run is a temporary
# folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-5}
SECONDS_LONG=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
CACHE=${TMPDIR:-/tmp}/zm-plugin-bench
CLIP=$CACHE/vp8-vorbis-720p-${SECONDS_LONG}s.webm
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=$SECONDS_LONG \
    -f lavfi -i "sine=f=440:d=$SECONDS_LONG:r=48000" \
    -c:v libvpx -deadline realtime -cpu-used 8 -b:v 2M -g 60 -pix_fmt yuv420p \
    -c:a libvorbis -q:a 5 -ac 2 "$CLIP.part.webm"
  mv "$CLIP.part.webm" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
if [ -z "${ZR_BENCH_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
fi
cmake --build "$BUILD" -j3 --target mkvdmx_bench ZMMkvDmx ZDecVP8 ZDecVorbis >/dev/null
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
export ZR_REGISTRY_DIR=$REG
module() { find "$BUILD" -name "$1.so" -print -quit; }
echo "clip: WebM VP8 1280x720 30 fps + Vorbis 48 kHz stereo, ${SECONDS_LONG} s; ffmpeg $*"
"$BUILD/bin/mkvdmx_bench" --render "$CLIP" "$RUNS" \
  "$(module ZMMkvDmx)" "{1DCC5CE0-171A-4CBC-A7E0-18CC12D76FE8}" \
  "$(module ZDecVP8)" "{D2660AC1-C95D-4CCB-84D7-26908947F71E}" \
  "$(module ZDecVorbis)" "{E2B7DC6E-38C5-11D5-91F6-00104BDB8FF9}" \
  -- "$@"
