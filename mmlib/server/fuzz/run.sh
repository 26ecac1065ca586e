#!/usr/bin/env bash
# Builds the frame-capture fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   run.sh SECONDS [libFuzzer options...]
# The conversion and the still-image encoder are compiled in; the platform's Win32 library
# comes from the plain build (build/plain, BUILD to move it). The build and the corpus live in
# build-frame-fuzz at the top of the tree (FUZZ_OUT to move it); seeds/ holds a picture of every
# format.
set -euo pipefail
seconds=${1:-60}
shift || true
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${BUILD:-$root/build/plain}
out=${FUZZ_OUT:-$root/build-frame-fuzz}
mkdir -p "$out/corpus" "$out/obj"
cmake --build "$build" --target zr_win32 zr_com >/dev/null
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined
       -I"$root/platform/win32/include" -I"$root/platform/com/include" -I"$root/platform/dshow/include"
       -I"$root/mmlib" -I"$root/mmlib/stillimage/include" -I"$root/mmlib/stillimage/src")
objs=()
for src in "$root"/mmlib/stillimage/src/*.cpp "$here/../frame_capture.cpp" "$here/../yuv_to_rgb24.cpp" \
           "$here/frame_capture_fuzz.cpp"; do
  extra=()
  case "$(basename "$src")" in
    still_simd_sse2.cpp) extra=(-msse2) ;;
    still_simd_avx2.cpp) extra=(-mavx2) ;;
  esac
  obj="$out/obj/$(basename "$src" .cpp).o"
  clang++ "${flags[@]}" "${extra[@]}" -c "$src" -o "$obj"
  objs+=("$obj")
done
clang++ "${flags[@]}" "${objs[@]}" -L"$build/bin" -lzr_com -lzr_win32 -Wl,-rpath,"$build/bin" -o "$out/frame_capture_fuzz"
cd "$out"
exec ./frame_capture_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$@" corpus \
  "$here/seeds/mmserver_frame_capture_fuzz"
