#!/usr/bin/env bash
# Registers the built modules into the registry in force (the user's, or the one $ZR_REGISTRY_DIR
# names): the DirectShow and Windows Media runtimes first (the other modules' registration reaches
# the filter mapper through them), then the multimedia library, the still writer and the filter
# modules (encoders, decoders, multiplexer, processors).
#   register.sh [BINDIR]   (default build/plain/bin)
# Stops with an error when a module is missing or its registration fails.
set -euo pipefail
bin=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/plain/bin}
regsvr=$bin/regsvr
[ -x "$regsvr" ] || { echo "register.sh: $regsvr is not built" >&2; exit 1; }
modules=()
for m in libzr_dshow.so libzr_dshow_filters.so libzr_dshow_capture.so libzr_wmf.so libZRMM17.so; do
  [ -e "$bin/$m" ] || { echo "register.sh: $bin/$m is not built" >&2; exit 1; }
  modules+=("$bin/$m")
done
# The modules built without the "lib" prefix are the loadable servers (ZRStillWriter, ZM*, ZDec*).
for m in "$bin"/Z*.so; do
  [ -e "$m" ] && modules+=("$m")
done
for m in "${modules[@]}"; do
  if ! "$regsvr" /s "$m"; then
    echo "register.sh: registering $(basename "$m") failed" >&2
    exit 1
  fi
done
