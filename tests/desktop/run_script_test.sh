#!/usr/bin/env bash
# `make run` (scripts/run.sh) registers the build's program as the zorvik://
# handler before starting it, quietly and the same on every run, so that a
# browser sign-in reaches a program started that way. A stand-in plays the
# program; the XDG folders and HOME are private.
#   run_script_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/build" "$work/home"
printf '#!/bin/sh\necho "program ran"\n' >"$work/build/zorvik"
chmod +x "$work/build/zorvik"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" DISPLAY=:0
unset XDG_DATA_DIRS XDG_CONFIG_DIRS

# The entry of an install from before the application id named it, with the
# zorvik:// links on it: the run replaces it and takes the links over.
mkdir -p "$XDG_DATA_HOME/applications"
sed "s|@EXEC@|$work/build/zorvik|" "$source_dir/packaging/com.zorvik.desktop.desktop.in" >"$XDG_DATA_HOME/applications/zorvik.desktop"
xdg-mime default zorvik.desktop x-scheme-handler/zorvik

for round in 1 2; do
  out=$("$source_dir/scripts/run.sh" "$work/build" 2>"$work/stderr") || fail "run $round exited with $?: $(cat "$work/stderr")"
  [[ "$out" == "program ran" ]] || fail "run $round printed more than the program's own output: $out"
  [[ ! -s "$work/stderr" ]] || fail "run $round wrote to standard error: $(cat "$work/stderr")"
  grep -qx "Exec=$work/build/zorvik %u" "$XDG_DATA_HOME/applications/com.zorvik.desktop.desktop" \
    || fail "run $round left no desktop entry for the build's program"
  [[ ! -e "$XDG_DATA_HOME/applications/zorvik.desktop" ]] || fail "run $round left the entry of the earlier install"
  [[ "$(xdg-mime query default x-scheme-handler/zorvik)" == com.zorvik.desktop.desktop ]] \
    || fail "run $round did not make the entry the zorvik:// handler"
done
echo "ok: make run registers the build's program as the zorvik:// handler, quietly, on every run"
