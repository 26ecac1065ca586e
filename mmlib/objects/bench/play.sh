#!/usr/bin/env bash
# Playback in real time through the library's playback object (ZRMM.zrmmPlay) into a 1280x720
# window on the offscreen platform, silent audio (ZR_AUDIO_SILENT=1: the audio renderer paces on
# the system clock as a device's buffer would), pinned to the given cores; beside it ffplay
# playing the same file on SDL's dummy video and audio drivers (it still converts and scales
# every picture for its window; -nodisp would skip video decoding altogether), or mpv with null
# outputs when ffplay is missing. Then the seek latency on the 1080p clip: ten CurrentPosition
# puts while it plays, each timed until a picture of the new position reaches the window; the
# same on a copy with a key frame every 2 s (as camera and phone files have them). Last, the start
# of the 1080p clip and of a 3GP (H.263 + AAC) as the converter's Play Source starts them: how long
# the calling thread is held and when the first picture shows, with the graph built on that thread
# and in the background.
#   bash mmlib/objects/bench/play.sh [cores] [runs]
# Defaults: cores 0,1, 3 runs of each (medians printed). The clips (60 s 1080p25 H.264 + AAC in
# MP4, x264's default key frame interval of 10 s; 60 s 720p25 VP8 + Vorbis in WebM) are made
# once in $TMPDIR/zrmm-play-bench; the benchmark builds in build/plain, or in $ZR_BENCH_BUILD.
# The registry of the run is a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../../.."
CORES=${1:-0,1}
RUNS=${2:-3}
W=1280 H=720
CACHE=${TMPDIR:-/tmp}/zrmm-play-bench
MP4=$CACHE/clip-1080p-60s.mp4
MP4_2S=$CACHE/clip-1080p-60s-key2s.mp4
WEBM=$CACHE/clip-720p-60s.webm
mkdir -p "$CACHE"
make_clip() {  # <file> <size> <codec options...>
  local out=$1 size=$2
  shift 2
  [ -s "$out" ] && return
  echo "making $out"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" "$@" -ac 2 -shortest "$out.part.${out##*.}"
  mv "$out.part.${out##*.}" "$out"
}
make_clip "$MP4" 1920x1080 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k
make_clip "$MP4_2S" 1920x1080 -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k
make_clip "$WEBM" 1280x720 -c:v libvpx -deadline realtime -cpu-used 8 -b:v 2M -c:a libvorbis
GP3=$CACHE/clip-cif-60s.3gp
make_clip "$GP3" 352x288 -c:v h263 -b:v 256k -c:a aac -b:a 32k -ar 16000
BUILD=${ZR_BENCH_BUILD:-build/plain}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j2 --target mmobjects_play_bench >/dev/null
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
export ZR_REGISTRY_DIR=$REG
"$BUILD/bin/mmobjects_play_bench" register "$BUILD/bin"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg), cores $CORES, $RUNS runs each"

# Prints the command's output, then "cpu <user + system seconds>" (the whole process).
timed() {
  local log
  log=$(mktemp)
  /usr/bin/time -f 'cpu %U %S' -o "$log" taskset -c "$CORES" "$@" 2>/dev/null
  awk '{printf "cpu %.2f\n", $2 + $3}' "$log"
  rm -f "$log"
}
ours() {
  timed env ZR_AUDIO_SILENT=1 QT_QPA_PLATFORM=offscreen "$BUILD/bin/mmobjects_play_bench" play "$1" "$W" "$H"
}
if command -v ffplay >/dev/null; then
  PEER="ffplay (SDL dummy video and audio)"
  peer() { timed env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ffplay -v error -autoexit -x "$W" -y "$H" "$1"; }
elif command -v mpv >/dev/null; then
  PEER="mpv (null outputs)"
  peer() { timed mpv --really-quiet --vo=null --ao=null "$1"; }
else
  PEER=""
fi
median() { sort -g | awk '{v[NR] = $1} END {print NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : "n/a"}'; }
maximum() { sort -g | tail -1; }
# The figure after "<key>" on the lines of a run's output: field <n> of the line.
field() { awk -v key="$1" -v n="$2" 'index($0, key) == 1 {gsub(/,/, ""); print $n}'; }

for clip in "$MP4" "$WEBM"; do
  OUT=() PEERCPU=()
  for i in $(seq "$RUNS"); do
    OUT+=("$(ours "$clip")")
    [ -n "$PEER" ] && PEERCPU+=("$(peer "$clip" | field cpu 2)")
    echo "run $i: $(echo "${OUT[-1]}" | tr '\n' ';' | sed 's/;/; /g')${PEER:+ peer cpu ${PEERCPU[-1]} s}"
  done
  all=$(printf '%s\n' "${OUT[@]}")
  drawn=$(echo "$all" | field "frames drawn" 3 | median)
  dropped=$(echo "$all" | field "frames drawn" 5 | median)
  late=$(echo "$all" | field "late audio samples" 4 | median)
  offmed=$(echo "$all" | field "A/V offset" 16 | median)
  offmax=$(echo "$all" | field "A/V offset" 19 | maximum)
  ocpu=$(echo "$all" | field cpu 2 | median)
  echo "== $(basename "$clip") (median of $RUNS runs; offset max over all runs)"
  echo "frames drawn $drawn, dropped $dropped; late audio samples $late"
  echo "A/V offset (video frame vs its time on the audio renderer's clock): median $offmed ms, max $offmax ms"
  if [ -n "$PEER" ]; then
    pcpu=$(printf '%s\n' "${PEERCPU[@]}" | median)
    echo "CPU: zrmmPlay $ocpu s, $PEER $pcpu s, ratio $(echo "scale=3; $ocpu / $pcpu" | bc -l)"
  else
    echo "CPU: zrmmPlay $ocpu s, peer n/a (neither ffplay nor mpv is installed)"
  fi
done

# Seek latency on a clip: prints its line of figures.
seek_latency() {  # <clip> <label>
  local seeks=() all i
  for i in $(seq "$RUNS"); do
    seeks+=("$(taskset -c "$CORES" env ZR_AUDIO_SILENT=1 QT_QPA_PLATFORM=offscreen \
      "$BUILD/bin/mmobjects_play_bench" seek "$1" "$W" "$H" 2>/dev/null | grep '^seek to')")
  done
  all=$(printf '%s\n' "${seeks[@]}")
  echo "== seek latency on $(basename "$1") ($2), $(echo "$all" | grep -c 'picture after') seeks in $RUNS runs \
($(echo "$all" | grep -c 'no picture') without a picture in 3 s)"
  echo "median $(echo "$all" | awk '/picture after/ {print $7}' | median) ms, max \
$(echo "$all" | awk '/picture after/ {print $7}' | maximum) ms (goal 150 ms)"
}
seek_latency "$MP4" "key frame every 10 s"
seek_latency "$MP4_2S" "key frame every 2 s"
# The converter's Play Source: the graph built on the calling thread, then in the background.
for clip in "$MP4" "$GP3"; do
  echo "== start of $(basename "$clip") as Play Source starts it ($RUNS runs each)"
  taskset -c "$CORES" env ZR_AUDIO_SILENT=1 QT_QPA_PLATFORM=offscreen \
    "$BUILD/bin/mmobjects_play_bench" open "$clip" "$RUNS" 2>/dev/null
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
