#!/usr/bin/env bash
# The desktop program as a real window on a private X server (run it through
# with_display.sh): the main window's size, minimum size and page, its close
# request, the reopen by a second launch, the line that stands in for a
# missing system tray and the quit on Control+Q.
#   main_window_test.sh PROGRAM CLOSE-REQUEST-TOOL
set -uo pipefail
program=$1 close_request=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-window-XXXXXX")
pid=
finish() {
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && { kill "$pid"; wait "$pid" 2>/dev/null; }
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; echo "--- program's standard error:" >&2; cat "$work/stderr" >&2; exit 1; }
pass() { echo "ok: $*"; }

# Polls a condition for up to $1 seconds (pages start slowly on a busy machine).
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}

main_window() { xdotool search --onlyvisible --name '^Zorvik$' 2>/dev/null | head -n1; }
geometry() { xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }
position() { xwininfo -id "$1" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print x "," y}'; }
map_state() { xwininfo -id "$1" | awk '/Map State:/{print $3}'; }
is_mapped() { [[ "$(map_state "$wid")" == IsViewable ]]; }
is_unmapped() { [[ "$(map_state "$wid")" == IsUnMapped ]]; }
has_main_window() { wid=$(main_window); [[ -n "$wid" ]]; }
# A page that has drawn shows more than one colour.
page_drawn() { (($(import -window "$wid" png:- 2>/dev/null | convert - -format '%k' info: 2>/dev/null || echo 0) > 1)); }

"$program" 2>"$work/stderr" &
pid=$!
wid=
wait_for 120 has_main_window || fail "no mapped window titled Zorvik"
[[ "$(geometry "$wid")" == 1200x800 ]] || fail "main window is $(geometry "$wid"), not 1200x800"
pass "a window titled Zorvik of 1200x800 is mapped"
# Centred on the 1920x1080 screen when it first appears.
[[ "$(position "$wid")" == 360,140 ]] || fail "the main window first appears at $(position "$wid"), not centred at 360,140"
pass "the main window first appears centred"

wait_for 90 page_drawn || fail "the main window's screenshot stays blank"
pass "the main window shows its page"

# No tray host runs on this display, so the icons never show: one line says
# how to quit and how to get the main window back without them.
tray_notice() { grep -c 'No system tray shows' "$work/stderr" | grep -qx 1; }
wait_for 60 tray_notice || fail "no single line on standard error about the missing system tray"
grep 'No system tray shows' "$work/stderr" | grep 'Ctrl+Q' | grep -q 'again' \
  || fail "the line about the missing system tray does not name Ctrl+Q and a second launch"
pass "without a tray host one line names Ctrl+Q and a second launch"

xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'minimum size: 900 by 600' || fail "no minimum size of 900x600 in the size hints"
xdotool windowsize "$wid" 500 400
# No window manager holds the window to its hints: the X server has taken
# the request as it is once xdotool returns, and the program sizes the
# window back itself.
at_least_minimum() { read -r w h < <(geometry "$wid" | tr x ' '); ((w >= 900 && h >= 600)); }
wait_for 60 at_least_minimum || fail "the main window was resized to ${w}x${h}, below 900x600"
pass "the main window keeps at least 900x600 (${w}x${h} after asking for 500x400)"

xdotool windowmove --sync "$wid" 100 50
[[ "$(position "$wid")" == 100,50 ]] || fail "the main window did not move to 100,50 (it is at $(position "$wid"))"
"$close_request" "$wid"
wait_for 60 is_unmapped || fail "the close request did not unmap the main window"

# The process takes this second launch after the close request: still there
# once it has handed the launch over, it has outlived whatever the request did.
timeout 60 "$program" 2>>"$work/stderr"
status=$?
kill -0 "$pid" 2>/dev/null || fail "the process ended on the close request"
pass "a close request hides the main window and the process keeps running"
((status == 0)) || fail "a second launch exited with $status"
wait_for 60 is_mapped || fail "a second launch did not map the main window again"
pass "a second launch exits 0 and maps the main window again"
[[ "$(position "$wid")" == 100,50 ]] || fail "the main window came back at $(position "$wid"), not where it was hidden (100,50)"
pass "the main window comes back where it was hidden"

# A launch that cannot be handed over ends at once instead of running as a
# second instance beside the first.
mapfile -t too_many < <(printf 'zorvik://oauth/callback?n=%s\n' {1..17})
timeout 60 "$program" "${too_many[@]}" 2>"$work/refused"
status=$?
((status != 0 && status != 124)) || fail "a launch with 17 arguments exited with $status"
grep -q 'Refused the launch' "$work/refused" || fail "no reason given for the refused launch: $(cat "$work/refused")"
pass "a launch that cannot be handed over ends with status $status and says why"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+q
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 60 ended || fail "Control+Q did not end the process"
wait "$pid"
status=$?
pid=
((status == 0)) || fail "Control+Q ended the process with status $status"
pass "Control+Q ends the process with status 0"
