#!/usr/bin/env bash
# Makes the first corpora of the transport tuner's fuzz targets with ffmpeg (scripts/fuzz.sh runs
# it): a short two-program transport stream behind the byte each target reads first.
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
mkdir -p "$out/mmcapture_sections_fuzz" "$out/mmcapture_pid_filter_fuzz"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=10:duration=0.3 \
  -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -map 0 -map 1 -map 0 -map 1 \
  -c:v mpeg2video -c:a mp2 -b:a 32k -program program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 \
  -f mpegts "$tmp/two.ts"
{ printf '\x08'; cat "$tmp/two.ts"; } > "$out/mmcapture_sections_fuzz/seed-two"
{ printf '\x09'; cat "$tmp/two.ts"; } > "$out/mmcapture_sections_fuzz/seed-two-crc"
{ printf '\x04\x00\xff\x20'; cat "$tmp/two.ts"; } > "$out/mmcapture_pid_filter_fuzz/seed-two"
