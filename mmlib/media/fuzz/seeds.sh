#!/usr/bin/env bash
# Makes the first corpus of the transport packet fuzz target with ffmpeg (scripts/fuzz.sh runs
# it): the first packets of a small MPEG transport stream behind the byte that picks the buffer
# lengths (whole packets, odd lengths, one byte at a time).
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree; writes OUT/mmmedia_packet_fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}/mmmedia_packet_fuzz
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=10:duration=0.3 \
  -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3 -c:v mpeg2video -c:a mp2 -b:a 32k \
  -f mpegts "$tmp/clip.ts"
# Plan bytes: 62 gives 187-byte buffers, 0 one byte each, 125 a buffer of 376 bytes.
for plan in 62 0 125; do
  { printf "\\$(printf '%03o' "$plan")"; head -c 3008 "$tmp/clip.ts"; } > "$out/ts-$plan"
done
# Out of step: the stream starts inside a packet.
{ printf '\x3e'; tail -c +100 "$tmp/clip.ts" | head -c 3008; } > "$out/ts-offset"
