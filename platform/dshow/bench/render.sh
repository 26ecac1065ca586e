#!/usr/bin/env bash
# A light clip (320x240 MPEG-2 video and MPEG audio in a transport stream, 25 frames a second)
# played in real time by the renderers RenderFile picks, on the graph's own clock:
#   bash platform/dshow/bench/render.sh [runs] [seconds]
# Prints each run's frames drawn and dropped, late audio samples and the frames' lateness; a
# machine with room to spare drops nothing. The clip is made once and kept in
# $TMPDIR/zr-dshow-bench; the benchmark builds (Release) in build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-5}
LENGTH=${2:-2}
CACHE=${TMPDIR:-/tmp}/zr-dshow-bench
CLIP=$CACHE/light-${LENGTH}s.ts
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=$LENGTH \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=$LENGTH -ac 2 \
    -c:v mpeg2video -c:a mp2 -f mpegts "$CLIP.part"
  mv "$CLIP.part" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j4 --target dshow_render_bench >/dev/null
# The registry of the run is a temporary folder.
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
echo "clip: 320x240, 25 frames a second, $LENGTH s"
ZR_REGISTRY_DIR=$REG ZR_AUDIO_SILENT=1 "$BUILD/bin/dshow_render_bench" "$CLIP" "$RUNS"
