#!/usr/bin/env bash
# A long capture through the library's capture object: the virtual camera at 1080p30 and the
# virtual microphone to H.264 + AAC in MP4 for the time given (default 600 s), checking that no
# frame was dropped, that video and audio end within 20 ms and that memory stays flat after the
# first minute:
#   bash mmlib/capture/bench/run.sh [seconds]
# The MPEG-2 transport tuner's section reader and PID filter on one core over a transport stream
# of about SIZE_MB megabytes (default 1024, made in /tmp and deleted after), beside ffmpeg copying
# the same program out of the same file:
#   bash mmlib/capture/bench/run.sh transport [SIZE_MB]
# The benchmark builds (Release) in build/bench, or in $ZR_BENCH_BUILD. The registry of the run is
# a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
if [ "${1:-}" = transport ]; then
  SIZE_MB=${2:-1024}
  BUILD=${ZR_BENCH_BUILD:-build/bench}
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
  cmake --build "$BUILD" -j2 --target mmcapture_transport_bench >/dev/null
  TMP=$(mktemp -d /tmp/transport-bench.XXXXXX)
  trap 'rm -rf "$TMP"' EXIT
  # 10 s of two programs (720x576 MPEG-2 at 8 Mbit/s, MP2), looped by copying up to the size.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 -f lavfi -i testsrc2=size=720x576:rate=25:duration=10 \
    -f lavfi -i sine=frequency=880:duration=10 -map 0 -map 1 -map 2 -map 3 -c:v mpeg2video -b:v 8M \
    -maxrate 8M -bufsize 2M -c:a mp2 -program program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 \
    -f mpegts "$TMP/ten.ts"
  loops=$(( SIZE_MB * 1024 * 1024 / $(stat -c %s "$TMP/ten.ts") ))
  ffmpeg -nostdin -v error -y -stream_loop "$loops" -i "$TMP/ten.ts" -map 0 -c copy \
    -program program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 -f mpegts "$TMP/big.ts"
  rm -f "$TMP/ten.ts"
  ls -l "$TMP/big.ts"
  probe=$(ffprobe -v error -show_entries program=program_id,pmt_pid:stream=id -of flat "$TMP/big.ts")
  p=$(sed -n 's/^programs\.program\.\([0-9]*\)\.program_id=2$/\1/p' <<<"$probe")
  pmt=$(sed -n "s/^programs\.program\.$p\.pmt_pid=//p" <<<"$probe")
  video=$(( $(sed -n "s/^programs\.program\.$p\.streams\.stream\.0\.id=\"\(.*\)\"/\1/p" <<<"$probe") ))
  audio=$(( $(sed -n "s/^programs\.program\.$p\.streams\.stream\.1\.id=\"\(.*\)\"/\1/p" <<<"$probe") ))
  cat "$TMP/big.ts" > /dev/null  # both readers start from the page cache
  echo "program 2: PMT PID $pmt, video PID $video, audio PID $audio"
  taskset -c 0 "$BUILD/bin/mmcapture_transport_bench" "$TMP/big.ts" "$pmt" "$video" "$audio"
  start=$(date +%s.%N)
  taskset -c 0 ffmpeg -nostdin -v error -y -i "$TMP/big.ts" -map 0:p:2 -c copy -f mpegts "$TMP/p2.ts"
  end=$(date +%s.%N)
  size=$(stat -c %s "$TMP/big.ts")
  awk -v s="$size" -v a="$start" -v b="$end" 'BEGIN { printf "ffmpeg -map 0:p:2 -c copy: %.3f s, %.2f GB/s\n", b - a, s / (b - a) / 1e9 }'
  ls -l "$TMP/p2.ts"
  exit 0
fi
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
