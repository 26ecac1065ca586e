#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan+UBSan) and runs each for SECONDS.
#   scripts/fuzz.sh [SECONDS] [target...]
# The build lives in build/fuzz; each target keeps its corpus in build/fuzz/corpus/<target>, seeded
# from <module>/fuzz/seeds/<target> where such a folder exists.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_FUZZ=ON -DZR_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target zr_fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find build/fuzz/bin -maxdepth 1 -name '*_fuzz' -type f -printf '%f\n' | sort)
fi
status=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/seeds/$t" -print -quit)
  echo "=== $t (${seconds}s) ==="
  if ! build/fuzz/bin/"$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" ${seeds:+"$seeds"}; then
    status=1
  fi
done
exit $status
