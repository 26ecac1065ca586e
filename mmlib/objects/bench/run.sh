#!/usr/bin/env bash
# Conversion speed: a clip converted through the library's conversion object and through the
# ffmpeg program with the same encoders and settings, each on its default decoding threads (ours
# has no other through the object). Cases:
#   mp4       H.264 + AAC clip resized (the resize processor by moniker, bicubic; ffmpeg's scale
#             filter) to H.264 + AAC in MP4 with the settings of both sides alike (bit rate,
#             profile, GOP, B-frames; x264's default preset). Threads other than 0 are the H.264
#             encoder's on both sides, 0 leaves each encoder its default.
#   mpeg2ps   an MPEG-2 program stream (MPEG-2 video, MP2 sound) to the same H.264 + AAC MP4.
#   3gp       an H.264 + AAC clip resized to H.263 + AMR-NB in 3GP, both encoders at their
#             defaults (H.263 64 kbit/s, key frames every 60, quantizers 1..31; AMR 12.2 kbit/s).
#             The ffmpeg program of this system has no AMR-NB encoder: its side codes the same
#             8 kHz mono sound as AAC at 12.2 kbit/s.
#   3gp-video the same without sound on both sides (the same encoders throughout).
#   wmv       an H.264 + AAC clip to WMV (the WMV target format: the writer's own WMV2 and WMA
#             encoders) at its size, the system profile's sound, the video at the bit rate;
#             ffmpeg codes the same with its wmv2 and wmav2 encoders (the same key frame spacing,
#             sample rate, channels and sound bit rate).
#   mpeg2     an H.264 + AAC clip to the MPEG-2 program stream with the compressors it recommends
#             at their defaults (MPEG-2 video at quantizer 4, key frames every 15, two B-frames,
#             at most 5.5 Mbit/s in the DVD buffer; MPEG audio 224 kbit/s, 48 kHz stereo) at its
#             size; ffmpeg codes the same with its mpeg2video and mp2 encoders into a VOB.
#   dvd       a DVD-Video folder of one title (MPEG-2 video and AC-3 sound, 720x576, made by
#             ffmpeg and dvdauthor) through the library's DVD source, to the same H.264 + AAC MP4
#             at its size; ffmpeg reads the title's video object files joined.
# Runs go in pairs, one of each in turn; the medians of the wall times, the CPU times, the peak
# memory (maximum resident set) and the page faults (minor) are printed with their ratios:
#   bash mmlib/objects/bench/run.sh [case] [threads] [pairs] [seconds] [source size] [target size]
# Defaults: mp4, 0 (default) threads, 3 pairs, a 60 s 1920x1080 25 fps clip to 1280x720; mpeg2ps
# a 30 s 1280x720 clip kept at its size; 3gp a 30 s 1920x1080 clip to 176x144; wmv and mpeg2 a
# 30 s 1280x720 clip; dvd a 600 s title.
# The clip is made once in $TMPDIR/zrmm-convert-bench; the benchmark builds (Release) in
# build/bench, or in $ZR_BENCH_BUILD. The registry of the run is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
CASE=mp4
if [[ ${1:-} =~ ^(mp4|mpeg2ps|3gp|3gp-video|wmv|mpeg2|dvd)$ ]]; then CASE=$1; shift; fi
case $CASE in
  mp4) DEF_SECONDS=60 DEF_SIZE=1920x1080 DEF_TARGET=1280x720 ;;
  mpeg2ps) DEF_SECONDS=30 DEF_SIZE=1280x720 DEF_TARGET=- ;;
  3gp | 3gp-video) DEF_SECONDS=30 DEF_SIZE=1920x1080 DEF_TARGET=176x144 ;;
  wmv | mpeg2) DEF_SECONDS=30 DEF_SIZE=1280x720 DEF_TARGET=- ;;
  dvd) DEF_SECONDS=600 DEF_SIZE=720x576 DEF_TARGET=- ;;
  *) echo "unknown case $CASE (mp4, mpeg2ps, 3gp, 3gp-video, wmv, mpeg2, dvd)" >&2; exit 2 ;;
esac
THREADS=${1:-0}
PAIRS=${2:-3}
SECONDS_=${3:-$DEF_SECONDS}
SIZE=${4:-$DEF_SIZE}
TARGET=${5:-$DEF_TARGET}
RATE=2000000
CACHE=${TMPDIR:-/tmp}/zrmm-convert-bench
mkdir -p "$CACHE"
if [ "$CASE" = mpeg2ps ]; then
  CLIP=$CACHE/clip-$SIZE-${SECONDS_}s.mpg
  CODECS=(-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -c:a mp2 -b:a 192k -f vob)
else
  CLIP=$CACHE/clip-$SIZE-${SECONDS_}s.mp4
  CODECS=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -f mp4)
fi
if [ "$CASE" = dvd ]; then
  DISC=$CACHE/dvd-${SECONDS_}s
  CLIP=$DISC/VIDEO_TS/VIDEO_TS.IFO
  if [ ! -s "$CLIP" ]; then
    echo "making $DISC"
    rm -rf "$DISC"
    mkdir -p "$DISC"
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$SIZE:rate=25:duration=$SECONDS_" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$SECONDS_" -ac 2 -shortest -target pal-dvd \
      "$DISC/title.mpg"
    echo "<dvdauthor dest=\"$DISC\"><vmgm /><titleset><titles><pgc><vob file=\"$DISC/title.mpg\" \
chapters=\"0,5:00\"/></pgc></titles></titleset></dvdauthor>" >"$DISC/disc.xml"
    VIDEO_FORMAT=PAL dvdauthor -x "$DISC/disc.xml" >/dev/null 2>&1
    rm -f "$DISC/title.mpg"
  fi
  VOBS=$(ls "$DISC"/VIDEO_TS/VTS_01_[1-9].VOB | paste -sd'|')
elif [ ! -s "$CLIP" ]; then
  echo "making $CLIP"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$SIZE:rate=25:duration=$SECONDS_" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$SECONDS_" -ac 2 -shortest "${CODECS[@]}" "$CLIP.part"
  mv "$CLIP.part" "$CLIP"
fi
BUILD=${ZR_BENCH_BUILD:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target mmobjects_convert_bench >/dev/null
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
export ZR_REGISTRY_DIR=$REG
# The installation step, untimed: the modules' classes into the run's registry.
"$BUILD/bin/mmobjects_convert_bench" register "$BUILD/bin"
# Prints "<seconds> <peak kB> <CPU seconds> <minor page faults>" of one command run under
# /usr/bin/time.
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -f '%e %M %U %S %R' -o "$log" "$@" >/dev/null
  awk '{printf "%s %s %.2f %s\n", $1, $2, $3 + $4, $5}' "$log"
  rm -f "$log"
}
OUT=$CACHE/ours.mp4 THEIRS_OUT=$CACHE/ffmpeg.mp4 SETUP=mp4 BITS=$RATE
case $CASE in
  3gp*) OUT=$CACHE/ours.3gp THEIRS_OUT=$CACHE/ffmpeg.3gp SETUP=$CASE BITS=64000 ;;
  wmv) OUT=$CACHE/ours.wmv THEIRS_OUT=$CACHE/ffmpeg.wmv SETUP=wmv
    [ "$TARGET" = - ] && TARGET=$SIZE ;;
  mpeg2) OUT=$CACHE/ours.mpg THEIRS_OUT=$CACHE/ffmpeg.mpg SETUP=mpeg2 ;;
esac
ours() {
  measure "$BUILD/bin/mmobjects_convert_bench" "$CLIP" "$OUT" "$THREADS" "$BITS" "$TARGET" "$SETUP" 2>"$CACHE/ours.log"
}
SCALE=()
[ "$TARGET" != - ] && SCALE=(-vf "scale=${TARGET/x/:}:flags=bicubic")
ENCODER_THREADS=()
[ "$THREADS" -gt 0 ] && ENCODER_THREADS=(-threads "$THREADS")
theirs() {
  case $CASE in
    wmv)
      # The profile's settings, as ours wrote them: key frame spacing and the sound's format.
      if [ -z "${WMV_GOP:-}" ]; then
        WMV_GOP=$(ffprobe -v error -select_streams v:0 -skip_frame nokey -show_entries frame=pts_time -of csv=p=0 "$OUT" |
          awk 'NR == 1 {first = $1} NR == 2 {print int(($1 - first) * 25 + 0.5); exit}')
        read -r WMV_AR WMV_AC WMV_AB < <(ffprobe -v error -select_streams a:0 \
          -show_entries stream=sample_rate,channels,bit_rate -of csv=p=0 "$OUT" | tr ',' ' ')
        echo "wmv: key frames every ${WMV_GOP:-?} frames, sound $WMV_AR Hz $WMV_AC ch $WMV_AB bit/s" >&2
      fi
      measure ffmpeg -nostdin -v error -y -i "$CLIP" -c:v wmv2 -b:v "$RATE" -g "${WMV_GOP:-200}" \
        -c:a wmav2 -b:a "$WMV_AB" -ar "$WMV_AR" -ac "$WMV_AC" -f asf "$THEIRS_OUT" ;;
    mpeg2)
      measure ffmpeg -nostdin -v error -y -i "$CLIP" "${SCALE[@]}" -c:v mpeg2video -q:v 4 -g 15 -bf 2 \
        -maxrate 5500000 -bufsize 1835008 -c:a mp2 -b:a 224k -ar 48000 -ac 2 -f vob "$THEIRS_OUT" ;;
    3gp | 3gp-video)
      local sound=(-c:a aac -ar 8000 -ac 1 -b:a 12200)
      [ "$CASE" = 3gp-video ] && sound=(-an)
      measure ffmpeg -nostdin -v error -y -i "$CLIP" "${SCALE[@]}" -c:v h263 -b:v 64000 -g 60 -qmin 1 -qmax 31 \
        "${sound[@]}" -f 3gp "$THEIRS_OUT" ;;
    *)
      local input=$CLIP
      [ "$CASE" = dvd ] && input="concat:$VOBS"
      measure ffmpeg -nostdin -v error -y -i "$input" "${SCALE[@]}" \
        -c:v libx264 "${ENCODER_THREADS[@]}" -b:v "$RATE" -profile:v main -bf 0 -g 250 -qmin 10 \
        -c:a aac -b:a 128k -ar 48000 -ac 2 -aac_pns 0 -aac_is 0 -aac_ms 0 -aac_tns 0 "$THEIRS_OUT" ;;
  esac
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
O=() T=()
for i in $(seq "$PAIRS"); do
  O+=("$(ours)")
  T+=("$(theirs)")
  echo "pair $i: zrmmConvert ${O[-1]}, ffmpeg ${T[-1]} (s, kB, CPU s, page faults)"
done
oc=$(printf '%s\n' "${O[@]}" | cut -d' ' -f3 | median)
tc=$(printf '%s\n' "${T[@]}" | cut -d' ' -f3 | median)
ot=$(printf '%s\n' "${O[@]}" | cut -d' ' -f1 | median)
om=$(printf '%s\n' "${O[@]}" | cut -d' ' -f2 | median)
tt=$(printf '%s\n' "${T[@]}" | cut -d' ' -f1 | median)
tm=$(printf '%s\n' "${T[@]}" | cut -d' ' -f2 | median)
of=$(printf '%s\n' "${O[@]}" | cut -d' ' -f4 | median)
tf=$(printf '%s\n' "${T[@]}" | cut -d' ' -f4 | median)
# The CPU ratio pair by pair, its median: it holds when the machine's speed drifts.
pc=$(for i in "${!O[@]}"; do
  echo "$(echo "${O[$i]}" | cut -d' ' -f3) / $(echo "${T[$i]}" | cut -d' ' -f3)" | bc -l
done | median)
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=s=x:p=0 "$OUT")
echo "case $CASE: clip $SIZE, 25 fps, $SECONDS_ s ($(basename "$CLIP")) to ${TARGET/#-/its size} (ours wrote $size)," \
  "encoder threads ${THREADS/#0/default}, median of $PAIRS pairs"
printf 'zrmmConvert: %.2f s, %d kB peak, %.2f CPU s, %d page faults\n' "$ot" "$om" "$oc" "$of"
printf 'ffmpeg:      %.2f s, %d kB peak, %.2f CPU s, %d page faults\n' "$tt" "$tm" "$tc" "$tf"
printf 'ratio:       time %.3f, memory %.3f, CPU %.3f (pair by pair %.3f), page faults %.2f\n' \
  "$(echo "$ot / $tt" | bc -l)" "$(echo "$om / $tm" | bc -l)" "$(echo "$oc / $tc" | bc -l)" "$pc" \
  "$(echo "$of / $tf" | bc -l)"
