#!/usr/bin/env bash
# Decoding speed of the AMR-NB plug-in (system splitter -> ZMAMRDec -> Null Renderer) beside
# ffmpeg's own AMR-NB decoder on the same clip (3GP, 12.2 kbit/s), then beside the same decoder
# (opencore-amrnb) called in a plain loop over the clip's frames, which shows the cost of the
# filter's path:
#   bash plugins/amrdec/bench/run.sh [pairs] [seconds]
# The clip is made once and kept in $TMPDIR/zm-plugin-bench; the benchmark builds (Release) in
# build/bench, or in the configured build $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
RUNS=${1:-5}
SECONDS_LONG=${2:-600}
BUILD=${ZR_BENCH_BUILD:-build/bench}
if [ -z "${ZR_BENCH_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
fi
cmake --build "$BUILD" -j3 --target amrdec_bench ZMAMRDec >/dev/null
CACHE=${TMPDIR:-/tmp}/zm-plugin-bench
CLIP=$CACHE/amr-${SECONDS_LONG}s.3gp
mkdir -p "$CACHE"
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=300:sample_rate=8000:duration=$SECONDS_LONG" \
    -f s16le -ac 1 "$CACHE/amr.raw"
  "$BUILD/bin/amrdec_bench" --encode-amr "$CACHE/amr.raw" "$CACHE/amr.amr"
  ffmpeg -nostdin -v error -y -i "$CACHE/amr.amr" -c copy "$CLIP.part.3gp"
  mv "$CACHE/amr.amr" "${CLIP%.3gp}.amr"
  mv "$CLIP.part.3gp" "$CLIP"
  rm -f "$CACHE/amr.raw"
fi
echo "clip: AMR-NB 12.2 kbit/s, ${SECONDS_LONG} s; ours (3GPP reference decoder) vs ffmpeg's amrnb decoder"
"$BUILD/bin/amrdec_bench" "$(find "$BUILD" -name ZMAMRDec.so -print -quit)" \
  "{E2B7DD64-38C5-11D5-91F6-00104BDB8FF9}" audio "$CLIP" "$RUNS" --
if [ ! -s "${CLIP%.3gp}.amr" ]; then
  ffmpeg -nostdin -v error -y -i "$CLIP" -c copy "${CLIP%.3gp}.amr"
fi
echo "the same clip; ours vs the decoder in a plain loop over its frames"
"$BUILD/bin/amrdec_bench" "$(find "$BUILD" -name ZMAMRDec.so -print -quit)" \
  "{E2B7DD64-38C5-11D5-91F6-00104BDB8FF9}" audio "$CLIP" "$RUNS" -- --amr-loop "${CLIP%.3gp}.amr"
