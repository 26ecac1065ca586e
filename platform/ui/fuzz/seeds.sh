#!/usr/bin/env bash
# Makes the first corpora of the picture and animation fuzz targets with ffmpeg (scripts/fuzz.sh
# runs it):
#   OUT/ui_avi_fuzz      short AVI clips as the animation control plays them: uncompressed at
#                        8 (palette), 16, 24 and 32 bits (an RLE8 clip is in seeds/ui_avi_fuzz)
#   OUT/ui_gdiplus_fuzz  small pictures in the formats the picture decoder reads
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
mkdir -p "$out/ui_avi_fuzz" "$out/ui_gdiplus_fuzz"
src="-f lavfi -i testsrc=size=24x16:rate=5:duration=0.6"
while read -r name opts; do
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -y $src $opts "$out/ui_avi_fuzz/$name.avi"
done <<SEEDS
bgr24 -c:v rawvideo -pix_fmt bgr24
bgra -c:v rawvideo -pix_fmt bgra
rgb555 -c:v rawvideo -pix_fmt rgb555le
pal8 -c:v rawvideo -pix_fmt pal8
SEEDS
pic="-f lavfi -i testsrc=size=20x14:rate=1 -frames:v 1"
while read -r name opts; do
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -y $pic $opts "$out/ui_gdiplus_fuzz/$name"
done <<SEEDS
rgb.png -pix_fmt rgb24
alpha.png -pix_fmt rgba
grey.png -pix_fmt gray
picture.bmp -pix_fmt bgr24
picture.jpg -pix_fmt yuvj420p
picture.gif -pix_fmt pal8
picture.tif -pix_fmt rgb24
SEEDS
