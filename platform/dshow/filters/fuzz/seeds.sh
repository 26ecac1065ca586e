#!/usr/bin/env bash
# Makes the first corpora of the filters' fuzz targets (scripts/fuzz.sh runs it): DV frames
# with their sound made by ffmpeg, and DVD subpicture units.
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
mkdir -p "$out/dv_frame_audio_fuzz"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
byte() { od -An -tu1 -j"$2" -N1 "$1" | tr -d ' '; }
for system in "ntsc 120000 10 -target ntsc-dv" "pal 144000 12 -target pal-dv" \
              "dv50 288000 24 -c:v dvvideo -pix_fmt yuv422p -s 720x576 -r 25 -f dv"; do
  read -r name bytes sequences options <<<"$system"
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=0.2 -f lavfi -i sine=sample_rate=48000:duration=0.2 \
    -ac 2 $options "$tmp/$name.dv"
  head -c "$bytes" "$tmp/$name.dv" > "$tmp/$name.frame"
  { printf '\0'; cat "$tmp/$name.frame"; } > "$out/dv_frame_audio_fuzz/seed-$name"
  # The system byte: DSF (bit 7 of the header's fourth byte) and the source type of the VAUX pack.
  system_byte=$(( ($(byte "$tmp/$name.frame" 3) & 128) | ($(byte "$tmp/$name.frame" $((80 * 5 + 48 + 3))) & 31) ))
  apt=$(byte "$tmp/$name.frame" 4)
  {
    printf "\\x01\\x$(printf %02x "$system_byte")\\x$(printf %02x "$apt")"
    for ((s = 0; s < sequences; s++)); do
      for ((a = 0; a < 9; a++)); do
        dd if="$tmp/$name.frame" bs=80 skip=$((s * 150 + 6 + 16 * a)) count=1 status=none
      done
    done
  } > "$out/dv_frame_audio_fuzz/seed-$name-audio"
done

# Subpicture units as the DVD subpicture target builds them (first byte 1): the picture's size
# bytes, the display area (x1, x2, y1, y2), colours, contrast, stop time, flags (1: a stop
# sequence, 2: a forced start), where the top field's data ends, then the fields' run-length data.
mkdir -p "$out/dvd_subpicture_fuzz"
unit() {  # name, header bytes as printf escapes, fill byte (octal), data length
  { printf "$2"; head -c "$4" /dev/zero | tr '\0' "\\$3"; } > "$out/dvd_subpicture_fuzz/seed-$1"
}
unit inside '\x01\xef\xbf\x00\x0a\x00\xd1\x00\x14\x00\x45\x32\x10\xff\xf0\x01\x00\x01\x64' 125 200
unit beyond '\x01\x21\x21\x02\x58\x03\x84\x01\xf4\x02\xbc\x0f\x0f\xf0\xff\x00\x40\x01\x20' 63 64
unit forced '\x01\xef\x8f\x00\x00\x02\xcf\x01\x00\x01\x3f\x01\x23\x77\x77\x00\x00\x02\x80' 42 256
