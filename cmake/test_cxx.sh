#!/usr/bin/env bash
# Compiles a test program's own code with clang, which takes about half gcc's time for expanded
# assertion macros. Called as: test_cxx.sh <launcher or -> <configured compiler> <flags...>.
# The libraries stay gcc's; both use the same standard library and ABI.
launcher=$1
shift 2
args=()
header=0 out=
prev=
for a in "$@"; do
  case $a in
    -Wno-restrict) ;;  # gcc's only
    *) args+=("$a") ;;
  esac
  [ "$prev" = -x ] && [ "$a" = c++-header ] && header=1
  [ "$prev" = -o ] && out=$a
  prev=$a
done
# Making a precompiled header: clang would take the one being replaced (found beside the header it
# includes) for its input.
if [ $header = 1 ] && [ -n "$out" ]; then rm -f "$out"; fi
# The warnings gcc's -Wall -Wextra do not give are left out, so that both see the same code as
# clean. The precompiled headers carry no timestamps, so that cached ones stay valid in a fresh
# checkout.
set -- clang++ "${args[@]}" -Wno-overloaded-virtual -Wno-inconsistent-missing-override \
  -Xclang -fno-pch-timestamp
if [ "$launcher" != - ]; then set -- "$launcher" "$@"; fi
exec "$@"
