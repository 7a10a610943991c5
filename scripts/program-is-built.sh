#!/usr/bin/env bash
# Whether the desktop program PROGRAM is as its sources would build it: it
# exists and nothing it is built from (the CMake files, the native sources,
# the context, the icons and the web interface with its packages' lock) is
# newer. `make run` and `make try` start it at once then, rather than spend
# seconds on a build that has nothing to do (make must check every header
# of every object, and CMake run once per target).
#   program-is-built.sh PROGRAM
set -euo pipefail
program=$1
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -x "$program" ]] || exit 1
newer=$(find "$root/CMakeLists.txt" "$root/src" "$root/shell" "$root/context" "$root/icons" "$root/web" \
  \( -path "$root/web/node_modules" -o -path "$root/web/dist" -o -path "$root/web/e2e" \) -prune \
  -o -newer "$program" -print -quit)
[[ -z "$newer" ]]
