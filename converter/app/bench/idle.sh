#!/usr/bin/env bash
# The converter at rest on a desktop (Xvfb with openbox): its window thread's CPU, wake-ups and
# writes to the X server per second while nothing changes (goal: wake-ups no more than the timers
# of work that runs, none of them here; no X writes). Prints one line of figures.
#   bash converter/app/bench/idle.sh [program] [seconds]
# The program defaults to build/plain/bin/"Qevaline Mobile" (scripts/run.sh builds it); it runs
# with a fresh home, registry and data folder, with the modules beside it registered. Needs xvfb-run, openbox, xdotool and strace.
set -euo pipefail
cd "$(dirname "$0")/../../.."
program=$(realpath "${1:-build/plain/bin/Qevaline Mobile}")
seconds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Documents" "$work/registry"
export HOME=$work/home ZR_REGISTRY_DIR=$work/registry XDG_CONFIG_HOME=$work/home/.config
export PROGRAM=$program SECONDS_TO_MEASURE=$seconds
# The modules built beside the program, registered into the fresh registry.
bash scripts/register.sh "$(dirname "$program")" >/dev/null
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  openbox >/dev/null 2>&1 &
  wm=$!
  "$PROGRAM" >/dev/null 2>&1 &
  pid=$!
  trap "kill $pid $wm 2>/dev/null; wait $pid 2>/dev/null || true" EXIT
  xdotool search --sync --onlyvisible --name "Qevaline Mobile" >/dev/null
  # Let the start settle (first paints, the thumbnails of an empty list), then sample.
  sleep 3
  ticks=$(getconf CLK_TCK)
  read_thread() {  # cpu ticks and context switches (each a wake-up) of the window thread
    local stat; stat=$(cat /proc/$pid/task/$pid/stat); stat=${stat##*) }
    set -- $stat
    local cpu=$(( ${12} + ${13} ))
    local sw; sw=$(awk "/^(non)?voluntary_ctxt_switches/ {s += \$2} END {print s}" /proc/$pid/task/$pid/status)
    echo "$cpu $sw"
  }
  read c0 s0 < <(read_thread)
  t0=$(date +%s.%N)
  sleep "$SECONDS_TO_MEASURE"
  read c1 s1 < <(read_thread)
  t1=$(date +%s.%N)
  # Writes to the X server: the thread'\''s socket writes, counted by strace over the same span.
  strace -qq -p "$pid" -e trace=writev,sendmsg,sendto -o "'"$work"'/x.log" &
  tracer=$!
  sleep "$SECONDS_TO_MEASURE"
  kill -INT $tracer; wait $tracer 2>/dev/null || true
  writes=$(grep -c . "'"$work"'/x.log" || true)
  awk -v c="$(( c1 - c0 ))" -v s="$(( s1 - s0 ))" -v w="$writes" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
      -v span="$SECONDS_TO_MEASURE" '\''BEGIN {
    d = t1 - t0
    printf "idle window thread: cpu %.2f %% of a core, %.1f wake-ups/s, %.1f X writes/s (over %d s)\n",
           100 * c / hz / d, s / d, w / span, span }'\''
'
