#!/usr/bin/env bash
# Builds the demo program and writes pictures of the demo windows: screens.sh [folder]
# (default: build/screens). Runs on Qt's offscreen platform unless a display is set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/screens}"
mkdir -p "$out"
cmake -S "$root" -B "$root/build/plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/plain" -j3 --target ui_screens mfc_screens
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$root/build/plain/bin/ui_screens" "$out"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$root/build/plain/bin/mfc_screens" "$out"
# The ATL control base: its test control activated in a container window.
cmake --build "$root/build/plain" -j2 --target atl_control
ZR_SCREENS_DIR="$out" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$root/build/plain/bin/atl_control" \
  --gtest_filter='*ActivatesInPlace*' >/dev/null
