#!/usr/bin/env bash
# Makes the first corpus of the DV frame audio fuzz target with ffmpeg (scripts/fuzz.sh runs it):
# one NTSC and one PAL DV frame with their sound.
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
mkdir -p "$out/dv_frame_audio_fuzz"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for system in ntsc:120000 pal:144000; do
  name=${system%%:*}
  bytes=${system##*:}
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=0.2 -f lavfi -i sine=sample_rate=48000:duration=0.2 \
    -ac 2 -target "$name-dv" "$tmp/$name.dv"
  head -c "$bytes" "$tmp/$name.dv" > "$out/dv_frame_audio_fuzz/seed-$name"
done
