#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan+UBSan) and runs each for SECONDS.
#   scripts/fuzz.sh [SECONDS] [target...]
# The build lives in build/fuzz; each target keeps its corpus in build/fuzz/corpus/<target>, seeded
# from <module>/fuzz/seeds/<target> (committed) and build/fuzz/seeds/<target>, which the modules'
# fuzz/seeds.sh scripts make with ffmpeg. ZR_FUZZ_JOBS limits the build's jobs (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
# The named targets only, or every one.
targets=("$@")
cmake --build build/fuzz -j "${ZR_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]:-zr_fuzzers}"
# Seeds made from media at fuzz time (once: delete build/fuzz/seeds to make them again).
if [ ! -e build/fuzz/seeds/.made ]; then
  mkdir -p build/fuzz/seeds
  while read -r script; do
    bash "$script" build/fuzz/seeds
  done < <(find . -path ./build -prune -o -path '*/fuzz/seeds.sh' -print | sort)
  touch build/fuzz/seeds/.made
fi
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find build/fuzz/bin -maxdepth 1 -name '*_fuzz' -type f -printf '%f\n' | sort)
fi
status=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  committed=$(find . -path ./build -prune -o -type d -path "*/fuzz/seeds/$t" -print -quit)
  [ -n "$committed" ] && seeds+=("$committed")
  [ -d "build/fuzz/seeds/$t" ] && seeds+=("build/fuzz/seeds/$t")
  [ ${#seeds[@]} -gt 0 ] || echo "fuzz.sh: $t has no seeds" >&2
  echo "=== $t (${seconds}s) ==="
  # Crashes, time-outs and slow inputs land in build/fuzz/artifacts/<target>/, not in the tree.
  mkdir -p "build/fuzz/artifacts/$t"
  if ! build/fuzz/bin/"$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t/" \
    "$corpus" "${seeds[@]}"; then
    status=1
  fi
done
exit $status
