#!/usr/bin/env bash
# A long capture through the library's capture object: the virtual camera at 1080p30 and the
# virtual microphone to H.264 + AAC in MP4 for the time given (default 600 s), checking that no
# frame was dropped, that video and audio end within 20 ms and that memory stays flat after the
# first minute:
#   bash mmlib/capture/bench/run.sh [seconds]
# The benchmark builds (Release) in build/bench, or in $ZR_BENCH_BUILD. The registry of the run is
# a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
SECONDS_=${1:-600}
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target mmcapture_bench >/dev/null
REG=$(mktemp -d)
OUT=$(mktemp --suffix=.mp4)
trap 'rm -rf "$REG" "$OUT"' EXIT
export ZR_REGISTRY_DIR=$REG
"$BUILD/bin/mmcapture_bench" register "$BUILD/bin"
"$BUILD/bin/mmcapture_bench" "$OUT" "$SECONDS_"
