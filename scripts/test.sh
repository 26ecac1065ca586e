#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a plain build and an ASan+UBSan build; then the
# DirectShow streaming tests (state cycles, seeks, whole graphs) once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

JOBS=$(nproc)
status=0

run_suite() {
  local name=$1; shift
  local dir=build/$name
  echo "=== $name build ==="
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  echo "=== $name tests ==="
  if ! (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600); then
    status=1
  fi
}

# The plain build leaves out the benchmarks (their scripts build them) and the fuzz targets (the
# sanitizer build runs them).
run_suite plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZR_BENCHMARKS=OFF -DZR_FUZZ_TARGETS=OFF
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON -DZR_BENCHMARKS=OFF

# ThreadSanitizer: only the programs whose tests run streaming threads against state changes
# and seeks, so that the stage stays short.
TSAN_PROGRAMS=(dshow_e2e_cycles dshow_e2e_playback dshow_e2e_renderers dshow_ff_splitter dshow_graph_control
               dshow_graph_streaming dshow_pipeline mmfilters_dest_filters mmfilters_live_source
               mmfilters_sync_filters encoders_bad_input)
echo "=== tsan build ==="
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE_THREAD=ON -DZR_BENCHMARKS=OFF >/dev/null
cmake --build build/tsan -j "$JOBS" --target "${TSAN_PROGRAMS[@]}"
echo "=== tsan tests ==="
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1"
# Kernels with wide address randomisation break ThreadSanitizer's memory layout: run without it.
NORAND=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  NORAND=(setarch "$(uname -m)" -R)
fi
for p in "${TSAN_PROGRAMS[@]}"; do
  if ! (cd build/tsan && "${NORAND[@]}" "bin/$p" --gtest_brief=1); then
    echo "tsan: $p failed"
    status=1
  fi
done

exit $status
