#!/usr/bin/env bash
# Starts the program that the build made.
set -euo pipefail
build=${1:-build}
if [[ -x "$build/zorvik" ]]; then
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    cat >&2 <<MSG
There is no display to show the program's windows on (DISPLAY is not set).
Run it on a virtual X server instead:

    xvfb-run -a -s "-screen 0 1920x1080x24" $build/zorvik

or start it from a desktop session.
MSG
    exit 1
  fi
  exec "$build/zorvik"
fi
exec "$build/zorvik-headless"
