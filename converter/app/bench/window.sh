#!/usr/bin/env bash
# Start to the main window on a desktop (Xvfb with openbox), paired with a plain Qt window started
# the same way (goal: under twice the plain window's time): runs taken in turn, program then plain
# window, each timed from its start to its first visible window (looked for every 10 ms), then
# ended. The program runs with a home, registry and data folder of its own, the modules beside it
# registered and its first start done before the runs. Prints each side's median and the median of
# the pairs' ratios.
#   bash converter/app/bench/window.sh [program] [pairs]
# The program defaults to build/plain/bin/"Qevaline Mobile" (scripts/run.sh builds it). Needs
# xvfb-run, openbox, xdotool and a C++ compiler with Qt 6's development files.
set -euo pipefail
cd "$(dirname "$0")/../../.."
program=$(realpath "${1:-build/plain/bin/Qevaline Mobile}")
pairs=${2:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/registry"
cat > "$work/plain.cpp" <<'CPP'
#include <QApplication>
#include <QWidget>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Plain");
  window.resize(800, 600);
  window.show();
  return app.exec();
}
CPP
# shellcheck disable=SC2046
c++ -O2 -fPIC -o "$work/plain" "$work/plain.cpp" $(pkg-config --cflags --libs Qt6Widgets)
export HOME=$work/home ZR_REGISTRY_DIR=$work/registry XDG_CONFIG_HOME=$work/home/.config
bash scripts/register.sh "$(dirname "$program")" >/dev/null
export PROGRAM=$program PLAIN=$work/plain PAIRS=$pairs
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  openbox >/dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  sleep 1
  # Milliseconds from the start of the command to its visible window of that title; the window is
  # then closed as a user closes it (Alt+F4), and the command waited for.
  shown() {
    local title=$1 t0 pid window=""
    shift
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until [ -n "$window" ]; do
      window=$(xdotool search --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null | head -1 || true)
      [ -n "$window" ] || sleep 0.01
    done
    echo $(( ($(date +%s%N) - t0) / 1000000 ))
    # A window just shown may not take the key yet: asked again each second, then ended by force.
    for _ in $(seq 20); do
      xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 >/dev/null 2>&1 || true
      for _ in $(seq 10); do kill -0 "$pid" 2>/dev/null && sleep 0.1; done
      kill -0 "$pid" 2>/dev/null || break
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  }
  shown "Qevaline Mobile" "$PROGRAM" >/dev/null  # the first start: the data folder and the profile database
  shown Plain "$PLAIN" >/dev/null
  for _ in $(seq "$PAIRS"); do
    a=$(shown "Qevaline Mobile" "$PROGRAM")
    b=$(shown Plain "$PLAIN")
    echo "$a $b"
  done
' | awk '
  { a[NR] = $1; b[NR] = $2; r[NR] = $1 / $2 }
  function median(v, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((n + 1) / 2)]
  }
  END {
    n = NR
    printf "program %d ms, plain Qt window %d ms, ratio %.2f (median of %d pairs; goal: under 2)\n", median(a, n), median(b, n), median(r, n), n
  }'
