#!/usr/bin/env bash
# Builds a DirectShow fuzz target with clang (libFuzzer, ASan, UBSan) over the plain build's
# libraries and runs it.
#   run.sh demux|url SECONDS [libFuzzer options...]
# demux: the splitter's demuxer (open, read, seek); its corpus starts with small clips made by
# ffmpeg. url: file URLs of the graph's source selection.
# The plain build (build/plain), the fuzz builds and corpora live at the top of the tree
# (FUZZ_OUT moves the latter).
set -euo pipefail
target=${1:?demux or url}
seconds=${2:-60}
shift 2 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${FUZZ_OUT:-$root/build-dshow-fuzz}
plain=$root/build/plain
if [ ! -f "$plain/build.ninja" ]; then
  cmake -S "$root" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$plain" -j4 --target zr_dshow >/dev/null
mkdir -p "$out/$target"
ffmpeg_flags=$(pkg-config --cflags libavformat libavcodec libavutil)
ffmpeg_libs=$(pkg-config --libs libavformat libavcodec libavutil)
includes=(-I"$root/platform/win32/include" -I"$root/platform/com/include" -I"$root/platform/dshow/include"
          -I"$root/platform/dshow/src")
case "$target" in
  demux) sources=("$here/demux_fuzz.cpp" "$root/platform/dshow/src/ff_demux.cpp"); max_len=200000 ;;
  url) sources=("$here/url_fuzz.cpp" "$root/platform/dshow/src/graph_url.cpp"); max_len=512 ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${includes[@]}" $ffmpeg_flags "${sources[@]}" -o "$out/${target}_fuzz" \
  -L"$plain/lib" -L"$plain/bin" -Wl,-rpath,"$plain/lib" -Wl,-rpath,"$plain/bin" \
  -lzr_dshow -lzr_com -lzr_win32 $ffmpeg_libs
corpus=$out/$target/corpus
mkdir -p "$corpus"
if [ "$target" = demux ] && [ -z "$(ls -A "$corpus")" ]; then
  # One byte choosing the seeks, then a clip.
  v="-f lavfi -i testsrc=size=32x24:rate=10:duration=0.6"
  a="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.6"
  while read -r name opts; do
    ffmpeg -nostdin -v error -y $opts "$out/seed.$name"
    { printf '\x29'; cat "$out/seed.$name"; } > "$corpus/seed-$name"
    rm -f "$out/seed.$name"
  done <<SEEDS
ts $v $a -c:v libx264 -g 3 -bf 1 -c:a aac -b:a 16k
m2.ts $v $a -c:v mpeg2video -g 3 -c:a mp2 -b:a 32k
mpg $v $a -c:v mpeg2video -g 3 -c:a mp2 -b:a 32k -f vob
mp4 $v $a -c:v libx264 -g 3 -bf 1 -c:a aac -b:a 16k
avi $v $a -c:v mpeg4 -g 3 -c:a pcm_u8
flv $v $a -c:v flv1 -g 3 -c:a libmp3lame -b:a 8k
asf $v $a -c:v wmv2 -g 3 -c:a wmav2 -b:a 16k
mp3 $a -c:a libmp3lame -b:a 8k
wav $a -c:a pcm_u8
SEEDS
fi
cd "$out/$target"
exec "../${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
  -print_final_stats=1 "$@" corpus
