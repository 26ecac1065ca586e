#!/usr/bin/env bash
# The video synchroniser's nearest-pixel picture fitting on 1080p frames beside swscale's
# nearest-pixel scaler doing the same conversion, and the YUV to 24-bit converters beside
# swscale's (one thread each); reading the structure of a 99-title DVD folder:
#   bash mmlib/filters/bench/run.sh [frames]
# Builds (Release) in build/bench, or in $ZR_BENCH_BUILD.
set -euo pipefail
cd "$(dirname "$0")/../../.."
FRAMES=${1:-50}
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j4 --target mmfilters_resample_bench mmfilters_yuv_bench mmfilters_dvd_structure_bench >/dev/null
"$BUILD/bin/mmfilters_resample_bench" "$FRAMES"
"$BUILD/bin/mmfilters_yuv_bench" "$FRAMES"
"$BUILD/bin/mmfilters_dvd_structure_bench"
