#!/usr/bin/env bash
# Sets up, builds, registers the modules into the user's registry and starts the converter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)"
# The DirectShow runtime first: the other modules' registration reaches the filter mapper through it.
for m in libzr_dshow.so libzr_dshow_filters.so libzr_dshow_capture.so; do
  build/plain/bin/regsvr /s "build/plain/bin/$m"
done
for m in build/plain/bin/*.so; do
  [ -e "$m" ] || continue
  case "$(basename "$m")" in ZRMM17.so|ZDec*.so|ZM*.so) build/plain/bin/regsvr /s "$m" ;; esac
done
if [ -x "build/plain/bin/Qevaline Mobile" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
  exec "build/plain/bin/Qevaline Mobile" "$@"
fi
echo "The converter program is not built yet: the platform layer and the framework are in place;"
echo "this command will start \"Qevaline Mobile\" once the application shell exists."
