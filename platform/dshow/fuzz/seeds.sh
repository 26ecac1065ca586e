#!/usr/bin/env bash
# Makes the first corpora of the DirectShow fuzz targets with ffmpeg (scripts/fuzz.sh runs it):
#   OUT/dshow_demux_fuzz     a small clip of each container the splitter serves, behind the byte
#                            that picks the seeks
#   OUT/dshow_dvd_pack_fuzz  the first 2048-byte packs of a DVD program stream, one per file
#   OUT/mpeg2_ts_fuzz        the transport stream clips, behind the byte that picks the chunk size
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
demux=$out/dshow_demux_fuzz
packs=$out/dshow_dvd_pack_fuzz
mkdir -p "$demux" "$packs"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
v="-f lavfi -i testsrc=size=32x24:rate=10:duration=0.6"
a="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.6"
# FLV takes MP3 at 11025, 22050 or 44100 Hz only.
a11="-f lavfi -i sine=frequency=440:sample_rate=11025:duration=0.6"
while read -r name opts; do
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -y $opts "$tmp/clip.$name"
  { printf '\x29'; cat "$tmp/clip.$name"; } > "$demux/seed-$name"
done <<SEEDS
ts $v $a -c:v libx264 -g 3 -bf 1 -c:a aac -b:a 16k
m2.ts $v $a -c:v mpeg2video -g 3 -c:a mp2 -b:a 32k
mpg $v $a -c:v mpeg2video -g 3 -c:a mp2 -b:a 32k -f vob
mp4 $v $a -c:v libx264 -g 3 -bf 1 -c:a aac -b:a 16k
avi $v $a -c:v mpeg4 -g 3 -c:a pcm_u8
flv $v $a11 -c:v flv1 -g 3 -c:a libmp3lame -b:a 16k
asf $v $a -c:v wmv2 -g 3 -c:a wmav2 -b:a 24k
mp3 $a -c:a libmp3lame -b:a 8k
wav $a -c:a pcm_u8
m2v $v -c:v mpeg2video -g 3 -bf 1 -f mpeg2video
264 $v -c:v libx264 -g 3 -bf 1 -f h264
dv -f lavfi -i testsrc=size=720x576:rate=25:duration=0.08 $a -c:v dvvideo -pix_fmt yuv420p -ac 2 -ar 48000 -c:a pcm_s16le -f dv
SEEDS
# The DVD packs: the first packs of the program stream clip (without the plan byte).
for i in 0 1 2 3; do
  tail -c +2 "$demux/seed-mpg" | dd of="$packs/pack$i" bs=2048 skip="$i" count=1 status=none
  [ -s "$packs/pack$i" ] || rm -f "$packs/pack$i"
done
# The transport streams for the demultiplexer's readers (their first byte: chunks of 92 bytes).
ts=$out/mpeg2_ts_fuzz
mkdir -p "$ts"
for name in ts m2.ts; do
  { printf '\x0d'; tail -c +2 "$demux/seed-$name"; } > "$ts/seed-$name"
done
