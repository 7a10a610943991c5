#!/usr/bin/env bash
# Runs a command on a private X server and session bus, with private XDG
# folders and HOME, and ends everything it started afterwards.
#   with_display.sh COMMAND...
set -euo pipefail
root=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-desktop-XXXXXX")
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root"/{home,config,data,cache,state,runtime}
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset 2>"$root/xvfb.log" &
xvfb_pid=$!
read -r -t 30 display <&"$fd" || { echo "Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
exec {fd}<&-
export DISPLAY=":$display"
dbus-run-session -- "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
