#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a plain build and an ASan+UBSan build.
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

run_suite plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON

exit $status
