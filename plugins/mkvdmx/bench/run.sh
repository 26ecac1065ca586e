#!/usr/bin/env bash
# Decoding speed of a WebM VP8+Vorbis clip (1280x720, 30 fps, 48 kHz stereo) rendered by RenderFile
# through our demultiplexer ZMMkvDmx and decoders ZDecVP8 and ZDecVorbis into Null Renderers, beside
# `ffmpeg -i clip -f null -` (its own decoders), both on their default threads, whole processes, paired:
#   bash plugins/mkvdmx/bench/run.sh [pairs] [seconds] [ffmpeg decoder options...]
# e.g. `run.sh 5 60 -c:v libvpx -c:a libvorbis` measures against the same libraries as ours.
# The damaged form renders a 10 s clip whose element in front of the media has an invalid size, so
# that both must scan past it: an attachment of <MB> megabytes, or a first Cluster of about that
# size (5 s of noisy pictures; the clean rest, small, in a second Cluster):
#   bash plugins/mkvdmx/bench/run.sh --damaged attachment|cluster [pairs] [MB]
# The clip is made once and kept in $TMPDIR/zm-plugin-bench; the benchmark builds (Release) in
# build/bench, or in the configured build $ZR_BENCH_BUILD. The registry of the run is a temporary
# folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
CACHE=${TMPDIR:-/tmp}/zm-plugin-bench
mkdir -p "$CACHE"
DAMAGED=
if [ "${1:-}" = "--damaged" ]; then
  DAMAGED=${2:?attachment or cluster}
  RUNS=${3:-5}
  MB=${4:-100}
  SECONDS_LONG=10
  set --
else
  RUNS=${1:-5}
  SECONDS_LONG=${2:-60}
  shift $(( $# < 2 ? $# : 2 ))
fi
CLIP=$CACHE/vp8-vorbis-720p-${SECONDS_LONG}s.webm
if [ -n "$DAMAGED" ]; then
  # The element's offset in the file (the first ID that is no SeekHead entry's SeekID), and its
  # size field's first byte made invalid.
  offset_of() { LC_ALL=C grep -obUaP "(?<!\x53\xAB\x84)$1" "$2" | head -1 | cut -d: -f1; }
  SRC=$CACHE/damaged-$DAMAGED-${MB}MB.mkv
  if [ ! -s "$SRC" ]; then
    echo "making $SRC"
    if [ "$DAMAGED" = attachment ]; then
      head -c $((MB << 20)) /dev/urandom >"$CACHE/blob.bin"
      ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=10 \
        -f lavfi -i "sine=f=440:d=10:r=48000" -c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M \
        -c:a libvorbis -attach "$CACHE/blob.bin" -metadata:s:t mimetype=application/octet-stream \
        "$SRC.part.mkv"
      rm -f "$CACHE/blob.bin"
      ID='\x19\x41\xA4\x69'
    else
      # A Cluster of 5 s, at a rate that makes it about MB megabytes (noise, so that the encoder
      # reaches it), then a second one of clean pictures (the rate is not reached: a few MB) that
      # the damaged one's resynchronisation must find.
      ffmpeg -nostdin -v error -y -f lavfi \
        -i "testsrc2=size=1280x720:rate=30:duration=10,noise=alls=60:allf=t:enable='lt(t,5)'" \
        -f lavfi -i "sine=f=440:d=10:r=48000" -c:v libvpx -deadline realtime -cpu-used 8 \
        -b:v $((MB * 8 / 5))M -minrate $((MB * 8 / 5))M -maxrate $((MB * 8 / 5))M -g 300 \
        -c:a libvorbis -cluster_size_limit $((MB << 21)) -cluster_time_limit 5000 "$SRC.part.mkv"
      ID='\x1F\x43\xB6\x75'
    fi
    AT=$(offset_of "$ID" "$SRC.part.mkv")
    printf '\x00' | dd of="$SRC.part.mkv" bs=1 seek=$((AT + 4)) conv=notrunc status=none
    mv "$SRC.part.mkv" "$SRC"
  fi
  CLIP=$SRC
elif [ ! -s "$CLIP" ]; then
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
if [ -n "$DAMAGED" ]; then
  echo "clip: Matroska VP8 + Vorbis, 10 s, the size of its $DAMAGED ($(($(stat -c %s "$CLIP") >> 20)) MB file) invalid"
else
  echo "clip: WebM VP8 1280x720 30 fps + Vorbis 48 kHz stereo, ${SECONDS_LONG} s; ffmpeg $*"
fi
"$BUILD/bin/mkvdmx_bench" --render "$CLIP" "$RUNS" \
  "$(module ZMMkvDmx)" "{1DCC5CE0-171A-4CBC-A7E0-18CC12D76FE8}" \
  "$(module ZDecVP8)" "{D2660AC1-C95D-4CCB-84D7-26908947F71E}" \
  "$(module ZDecVorbis)" "{E2B7DC6E-38C5-11D5-91F6-00104BDB8FF9}" \
  -- "$@"
