#!/usr/bin/env bash
# Starts the program that the build made. The desktop program is first
# registered as the current user's zorvik:// handler (pointing at this build),
# so that the browser's sign-in callback reaches it.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -x "$build/zorvik" ]]; then
  # The program uses GDK's X11 backend only; a Wayland session provides DISPLAY through XWayland.
  if [[ -z "${DISPLAY:-}" ]]; then
    cat >&2 <<MSG
There is no X display to show the program's windows on (DISPLAY is not set).
Run it on a virtual X server instead:

    xvfb-run -a -s "-screen 0 1920x1080x24" $build/zorvik

or start it from a desktop session (under Wayland, with XWayland).
MSG
    exit 1
  fi
  # Rewriting the same entry on every run is harmless; only a failure is worth a word.
  if ! problem=$("$root/scripts/install-user.sh" --entry "$build/zorvik" 2>&1 >/dev/null); then
    echo "Could not register the zorvik:// link handler, so a browser sign-in will not reach this program: $problem" >&2
  fi
  exec "$build/zorvik"
fi
exec "$build/zorvik-headless"
