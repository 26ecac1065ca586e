#!/usr/bin/env bash
# Sets up, builds the deliverables (the program and what it loads, the version checker, regsvr; no
# tests or benchmarks), registers the modules into the user's registry and starts the converter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target deliverables
bash scripts/register.sh build/plain/bin
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
exec "build/plain/bin/Qevaline Mobile" "$@"
