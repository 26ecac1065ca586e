#!/usr/bin/env bash
# Builds the GDI+ picture decoder's fuzz target with clang (libFuzzer, ASan, UBSan) over the plain
# build's libraries and runs it.
#   run.sh SECONDS [libFuzzer options...]
# The build and the corpus live in build-gdiplus-fuzz at the top of the tree (FUZZ_OUT to move it).
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${FUZZ_OUT:-$root/build-gdiplus-fuzz}
libs=$root/build/plain/bin
cmake --build "$root/build/plain" -j2 --target zr_ui >/dev/null
mkdir -p "$out/corpus" "$out/obj"
# Seeds: one small picture of each kind the decoders take.
if [ -z "$(ls -A "$out/corpus")" ]; then
  for ext in png bmp jpg gif; do
    ffmpeg -v error -f lavfi -i testsrc=size=16x12:rate=1 -frames:v 1 -y "$out/corpus/seed.$ext" || true
  done
fi
flags=(-std=c++20 -O1 -g -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -fno-sanitize=vptr,function
       -I"$root/platform/win32/include" -I"$root/platform/com/include" -I"$root/platform/ui/include"
       -I"$root/platform/ui/src" $(pkg-config --cflags Qt6Widgets))
objs=()
for src in "$root/platform/ui/src/gdiplus_image.cpp" "$here/gdiplus_fuzz.cpp"; do
  obj="$out/obj/$(basename "$src" .cpp).o"
  clang++ "${flags[@]}" -c "$src" -o "$obj"
  objs+=("$obj")
done
clang++ "${flags[@]}" "${objs[@]}" -L"$libs" -Wl,-rpath,"$libs" -lzr_ui -lzr_com -lzr_win32 \
  $(pkg-config --libs Qt6Widgets) -o "$out/gdiplus_fuzz"
cd "$out"
QT_QPA_PLATFORM=offscreen exec ./gdiplus_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
  -print_final_stats=1 "$@" corpus
