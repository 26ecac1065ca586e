#!/usr/bin/env bash
# Makes the first corpus of the DVD structure fuzz target with ffmpeg and dvdauthor (scripts/fuzz.sh
# runs it): OUT/mmfilters_dvd_ifo_fuzz and OUT/mmfilters_dvd_navigator_fuzz hold folders of one and
# two titles, and of a title with a manager menu, packed as the targets
# read them (a 32-bit big-endian length before each navigation file, the video objects last);
# OUT/mmfilters_dvd_image_fuzz holds a disc image of the one-title folder.
#   seeds.sh [OUT]   (default build/fuzz/seeds at the top of the tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build/fuzz/seeds}
mkdir -p "$out/mmfilters_dvd_ifo_fuzz" "$out/mmfilters_dvd_navigator_fuzz" "$out/mmfilters_dvd_image_fuzz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=0.4 -f lavfi \
  -i sine=frequency=440:sample_rate=48000:duration=0.4 -target pal-dvd -s 352x288 -b:v 400k -g 5 -ac 2 \
  "$work/t.mpg"
be32() { printf "%08x" "$1" | xxd -r -p; }
pack() {  # pack FOLDER NAME: the folder's two navigation files and its first video object file
  local f=$1/VIDEO_TS
  { be32 "$(stat -c %s "$f/VIDEO_TS.IFO")"; cat "$f/VIDEO_TS.IFO"
    be32 "$(stat -c %s "$f/VTS_01_0.IFO")"; cat "$f/VTS_01_0.IFO"
    cat "$f/VTS_01_1.VOB"; } >"$out/mmfilters_dvd_ifo_fuzz/$2"
  cp "$out/mmfilters_dvd_ifo_fuzz/$2" "$out/mmfilters_dvd_navigator_fuzz/$2"
}
while read -r name pgcs; do
  echo "<dvdauthor dest=\"$work/$name\"><vmgm /><titleset><titles>$pgcs</titles></titleset></dvdauthor>" \
    >"$work/$name.xml"
  VIDEO_FORMAT=PAL dvdauthor -x "$work/$name.xml" >/dev/null 2>&1
  pack "$work/$name" "$name"
done <<SEEDS
one <pgc><vob file="$work/t.mpg" chapters="0,0.2"/></pgc>
two <pgc><vob file="$work/t.mpg"/></pgc><pgc><vob file="$work/t.mpg" chapters="0,0.1,0.3"/></pgc>
SEEDS
# A manager menu that the first-play chain enters and that jumps to the title.
echo "<dvdauthor dest=\"$work/menu\"><vmgm><fpc>jump menu 1;</fpc><menus><pgc><vob file=\"$work/t.mpg\"/>\
<post>jump title 1;</post></pgc></menus></vmgm><titleset><titles><pgc><vob file=\"$work/t.mpg\" chapters=\"0,0.2\"/>\
</pgc></titles></titleset></dvdauthor>" >"$work/menu.xml"
VIDEO_FORMAT=PAL dvdauthor -x "$work/menu.xml" >/dev/null 2>&1
pack "$work/menu" menu
genisoimage -quiet -dvd-video -o "$out/mmfilters_dvd_image_fuzz/one.iso" "$work/one"
