#!/usr/bin/env bash
# Makes the first corpus of the wave reader's fuzz target with ffmpeg (scripts/fuzz.sh runs it):
#   OUT/wave_fuzz   short .wav sounds in each sample format sndPlaySound plays
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
mkdir -p "$out/wave_fuzz"
while read -r name opts; do
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.05 $opts "$out/wave_fuzz/$name.wav"
done <<SEEDS
u8 -ar 8000 -c:a pcm_u8
s16 -ar 22050 -ac 2 -c:a pcm_s16le
s24 -ar 48000 -ac 2 -c:a pcm_s24le
s32 -ar 44100 -c:a pcm_s32le
f32 -ar 44100 -ac 6 -c:a pcm_f32le
SEEDS
