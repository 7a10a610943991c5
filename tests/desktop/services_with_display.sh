#!/usr/bin/env bash
# Runs a command on a private X server and a private session bus, with private
# XDG folders and HOME, and ends everything it started afterwards.
#   services_with_display.sh [--tray] [--panel] [--notifications] [--window-manager] -- COMMAND...
# --tray starts trayer as the system-tray host, --panel an XFCE panel along the
# top with its system tray (a StatusNotifierItem watcher and host, and an X11
# tray), --notifications dunst as the
# notification daemon (on the private bus), --bare-bus a session bus that can
# start no services (so nothing answers for notifications), --window-manager
# openbox (a window manager without a compositor).
set -euo pipefail
tray=0 panel=0 notifications=0 bare_bus=0 window_manager=0
while [[ $# -gt 0 && "$1" != -- ]]; do
  case "$1" in
    --tray) tray=1 ;;
    --panel) panel=1 ;;
    --window-manager) window_manager=1 ;;
    --notifications) notifications=1 ;;
    --bare-bus) bare_bus=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
shift

root=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-desktop-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
export XDG_DATA_DIRS="$root/data:/usr/local/share:/usr/share" XDG_CONFIG_DIRS="/etc/xdg"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset 2>"$root/xvfb.log" &
pids+=($!)
read -r -t 20 display <&"$fd" || { echo "Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
exec {fd}<&-
export DISPLAY=":$display"

# The inner script runs inside the private session bus, so the daemons it
# starts see it; dbus-run-session ends the bus when the command ends.
inner="$root/inner.sh"
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
pids=()
if [[ "$ZORVIK_TEST_WINDOW_MANAGER" == 1 ]]; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
fi
if [[ "$ZORVIK_TEST_TRAY" == 1 ]]; then
  trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
    --SetDockType true --transparent false >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdotool search --class trayer >/dev/null 2>&1 && break; sleep 0.05; done
fi
if [[ "$ZORVIK_TEST_PANEL" == 1 ]]; then
  # One panel, 32 pixels along the top, holding only the system tray; the
  # settings daemon (xfconfd) starts on the private bus when the panel asks.
  channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$channel"
  cat > "$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  xfce4-panel --disable-wm-check >"$XDG_RUNTIME_DIR/panel.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 600); do
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered \
      2>/dev/null | grep -q 'boolean true' && break
    sleep 0.05
  done
fi
if [[ "$ZORVIK_TEST_NOTIFICATIONS" == 1 ]]; then
  printf '[global]\n' > "$XDG_CONFIG_HOME/dunstrc"
  dunst -config "$XDG_CONFIG_HOME/dunstrc" >"$XDG_RUNTIME_DIR/dunst.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.05
  done
fi
"$@"
status=$?
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
exit $status
INNER
chmod +x "$inner"
bus_config=()
if ((bare_bus)); then
  cat > "$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
  bus_config=(--config-file="$root/bus.conf")
fi
ZORVIK_TEST_TRAY=$tray ZORVIK_TEST_PANEL=$panel ZORVIK_TEST_NOTIFICATIONS=$notifications ZORVIK_TEST_WINDOW_MANAGER=$window_manager \
  dbus-run-session "${bus_config[@]}" -- "$inner" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
