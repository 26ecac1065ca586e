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
# includes) for its input. It is made without ccache: it holds the absolute paths of the build it
# was made in, so one restored from another checkout's build would not load.
if [ $header = 1 ]; then
  [ -n "$out" ] && rm -f "$out"
  launcher=-
fi
# The warnings gcc's -Wall -Wextra do not give are left out, so that both see the same code as
# clean. The precompiled headers carry no timestamps, so that the same headers make the same one and
# the objects compiled with it can come from the cache.
set -- clang++ "${args[@]}" -Wno-overloaded-virtual \
  -Xclang -fno-pch-timestamp
if [ "$launcher" != - ]; then set -- "$launcher" "$@"; fi
exec "$@"
