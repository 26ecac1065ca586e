#!/usr/bin/env bash
# Vorbis decoding speed: a 60 s 48 kHz stereo Ogg Vorbis clip through our graph (system splitter,
# our decoder, null renderer, no clock) and through the ffmpeg program with the same library
# (libvorbis decoder, -f null), best of a few runs each, both times printed:
#   bash plugins/vorbisdec/bench/run.sh [runs]
# The clip is made once in $TMPDIR/zv-vorbis-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD. The registry of the run is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-3}
CACHE=${TMPDIR:-/tmp}/zv-vorbis-bench
CLIP=$CACHE/clip-60s.ogg
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:d=60:r=48000" -f lavfi -i "anoisesrc=d=60:a=0.2:r=48000" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a libvorbis -q:a 5 "$CLIP.part.ogg"
  mv "$CLIP.part.ogg" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j3 --target zv_vorbis_bench ZDecVorbis >/dev/null
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
export ZR_REGISTRY_DIR=$REG
read -r ours ourCpu < <("$BUILD/bin/zv_vorbis_bench" "$CLIP" "$(find "$BUILD" -name ZDecVorbis.so -print -quit)" "$RUNS")
# ffmpeg's own account of its decoding (-benchmark): wall (rtime) and CPU (utime + stime), best of
# the runs; its start-up is not counted, as ours is not.
theirs=""; theirCpu=""
for i in $(seq "$RUNS"); do
  line=$(ffmpeg -nostdin -hide_banner -benchmark -threads 1 -c:a libvorbis -i "$CLIP" -f null - 2>&1 | grep 'utime=')
  r=$(echo "$line" | sed -E 's/.*rtime=([0-9.]+)s.*/\1/')
  c=$(echo "$line" | sed -E 's/.*utime=([0-9.]+)s stime=([0-9.]+)s.*/\1 + \2/' | bc -l)
  if [ -z "$theirs" ] || [ "$(echo "$r < $theirs" | bc -l)" = 1 ]; then theirs=$r; fi
  if [ -z "$theirCpu" ] || [ "$(echo "$c < $theirCpu" | bc -l)" = 1 ]; then theirCpu=$c; fi
done
echo "clip: Ogg Vorbis, 48 kHz stereo, 60 s, best of $RUNS (ffmpeg: libvorbis decoder, 1 thread)"
printf '           wall      CPU\nour graph: %.3f s   %.3f s\nffmpeg:    %.3f s   %.3f s\nratio:     %.3f     %.3f\n' \
  "$ours" "$ourCpu" "$theirs" "$theirCpu" "$(echo "$ours / $theirs" | bc -l)" "$(echo "$ourCpu / $theirCpu" | bc -l)"
