#!/usr/bin/env bash
# Sets up, builds and runs every test: the deliverables and every test program in one ASan+UBSan
# build by clang (libraries at -O1; test code at -O0, uninstrumented), then the programs
# that run streaming threads against state changes and seeks once more under ThreadSanitizer; and
# the deliverables optimised as scripts/run.sh builds them, with warnings as errors.
# Prints the time of each stage at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# A job a core, and no more than the memory holds (an ASan compile or test program takes up to
# about 1.5 GiB).
cores=$(nproc)
mem_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
JOBS=$((mem_kb / 1572864))
[ "$JOBS" -le "$cores" ] || JOBS=$cores
[ "$JOBS" -ge 1 ] || JOBS=1
# Compiles wait on the disk now and then (ccache, links): one more compile than cores keeps the
# processors busy.
BUILD_JOBS=$((cores + 1))
[ "$BUILD_JOBS" -le "$((mem_kb / 1572864))" ] || BUILD_JOBS=$JOBS
echo "jobs: $JOBS, $BUILD_JOBS compiles ($cores cores, $((mem_kb / 1048576)) GiB of memory available)"
status=0
STAGES=()

# ccache serves every clone of the project on this machine, wherever it lies.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# The tests share a precompiled header: ccache caches what includes it only when told.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Entries are found by the compiler's own list of the headers it read: a compile the cache does
# not hold costs no extra preprocessing run (a fifth of a test source's compiling).
export CCACHE_DEPEND=1

stage() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== $name ==="
  if ! "$@"; then
    echo "=== $name failed ==="
    status=1
  fi
  STAGES+=("$(printf '%-14s %4d s' "$name" $((SECONDS - start)))")
}

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The sanitizer builds are clang's: it compiles the checked libraries in half gcc's time. gcc's
# warnings are the release build's.
asan_build() {
  configure build/asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON -DZR_BENCHMARKS=OFF
  cmake --build build/asan -j "$BUILD_JOBS"
}

asan_tests() {
  (cd build/asan && ctest --output-on-failure -j "$JOBS" --timeout 600) && return 0
  rerun_unstarted build/asan
}

# A program that the dynamic loader could not start (the machine short of memory for a moment) ran
# no test: run those once more, alone. Any other failure stands.
rerun_unstarted() {
  local dir=$1 failed unstarted
  failed=$(cut -d: -f2 "$dir/Testing/Temporary/LastTestsFailed.log" | sort -u)
  unstarted=$(awk '/^[0-9]+\/[0-9]+ Testing: / {name = $3}
                   /error while loading shared libraries/ {print name}' "$dir/Testing/Temporary/LastTest.log" | sort -u)
  [ -n "$unstarted" ] || return 1
  echo "could not start, run again: $(echo $unstarted)"
  free -m
  (cd "$dir" && ctest --output-on-failure --no-tests=error --timeout 600 -R "^($(echo $unstarted | tr ' ' '|'))\$") || return 1
  [ "$failed" = "$unstarted" ]
}

# ThreadSanitizer: the programs whose tests run streaming threads against state changes, seeks
# and whole conversions; the longest first (the conversion and playing objects' programs take
# minutes), so that the others run beside them.
TSAN_PROGRAMS=(mmobjects_convert mmobjects_play mmobjects_play_ctrl verprobe_version_checker
               dshow_e2e_cycles dshow_e2e_playback dshow_e2e_renderers dshow_ff_splitter dshow_graph_control
               dshow_graph_streaming dshow_pipeline mmfilters_dest_filters mmfilters_live_source
               mmfilters_sync_filters mmfilters_dvd_source encoders_bad_input mmgraph_graph_core mmcapture_capture
               mmcapture_transport_tuner dshow_mpeg2_demux mmfilters_asf_mux mmmedia_sample_source
               outside_muxes_muxes mkvdmx_filter wmf_writer wmf_asf_writer)
# The conversion object's program runs its own and its control's tests under ThreadSanitizer: its
# tables of conversions (half an hour there) exercise the same threads again.
declare -A TSAN_FILTER=([mmobjects_convert]='ConvertTest.*:ConvertCtrlTest.*')

# clang's, like the ASan build: it compiles the checked libraries in about half gcc's time.
tsan_build() {
  configure build/tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DZR_SANITIZE_THREAD=ON -DZR_BENCHMARKS=OFF
  cmake --build build/tsan -j "$BUILD_JOBS" --target "${TSAN_PROGRAMS[@]}"
}

tsan_tests() {
  export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1"
  # Kernels with wide address randomisation break ThreadSanitizer's memory layout: run without it.
  local norand=()
  if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    norand=(setarch "$(uname -m)" -R)
  fi
  # As many programs at once as there are jobs; each one's output is shown when it ends.
  local logs failed=0
  logs=$(mktemp -d)
  for p in "${TSAN_PROGRAMS[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
    ( (cd build/tsan && "${norand[@]}" "bin/$p" --gtest_brief=1 ${TSAN_FILTER[$p]:+"--gtest_filter=${TSAN_FILTER[$p]}"}) \
        >"$logs/$p.log" 2>&1
      echo $? >"$logs/$p.rc"
      cat "$logs/$p.log" ) &
  done
  wait
  for p in "${TSAN_PROGRAMS[@]}"; do
    if [ "$(cat "$logs/$p.rc" 2>/dev/null)" != 0 ]; then
      echo "tsan: $p failed"
      failed=1
    fi
  done
  rm -rf "$logs"
  return $failed
}

# The deliverables in the configuration of scripts/run.sh (its own folder, so that the run command's
# build keeps warnings as warnings), with warnings as errors.
release_build() {
  configure build/werror -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZR_TESTS=OFF \
    -DZR_BENCHMARKS=OFF -DZR_FUZZ_TARGETS=OFF
  cmake --build build/werror -j "$BUILD_JOBS" --target deliverables
}

# The test programs of the run share the clips they make with the same ffmpeg arguments: each is
# made once, in this folder.
export ZR_CLIP_CACHE
ZR_CLIP_CACHE=$(mktemp -d)
trap 'rm -rf "$ZR_CLIP_CACHE"' EXIT

# The release and ThreadSanitizer builds run beside the ASan tests at the lowest priority: they take
# the processor while the tests wait (for windows, child processes, servers) and yield it when a
# test wants it. Their output follows the tests'.
builds_beside_tests() {
  local log=$1
  renice -n 19 -p "$BASHPID" >/dev/null
  STAGES=()
  status=0
  stage "release build" release_build
  stage "tsan build" tsan_build
  printf '%s\n' "${STAGES[@]}" >"$log.times"
  return $status
}

stage "asan build" asan_build
builds_log=$(mktemp)
builds_beside_tests "$builds_log" >"$builds_log" 2>&1 &
builds=$!
stage "asan tests" asan_tests
waited=$SECONDS
wait $builds || status=1
cat "$builds_log"
mapfile -t -O ${#STAGES[@]} STAGES <"$builds_log.times" || true
STAGES+=("$(printf '%-14s %4d s' "builds after" $((SECONDS - waited)))")
rm -f "$builds_log" "$builds_log.times"
stage "tsan tests" tsan_tests

echo "=== times ==="
printf '%s\n' "${STAGES[@]}"
exit $status
