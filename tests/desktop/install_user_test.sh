#!/usr/bin/env bash
# `make install` (scripts/install-user.sh) for the current user: the program
# and its module where the installed program looks, the icons and the entry by
# the application id, the entry of an earlier install (zorvik.desktop)
# replaced, and the zorvik:// links moved to the new entry. A stand-in plays
# the program; the XDG folders and HOME are private.
#   install_user_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/build/web-process" "$work/home"
printf '#!/bin/sh\n' >"$work/build/zorvik"
chmod +x "$work/build/zorvik"
printf 'module' >"$work/build/web-process/libzorvik-pages.so"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
unset XDG_DATA_DIRS XDG_CONFIG_DIRS
apps="$XDG_DATA_HOME/applications" icons="$XDG_DATA_HOME/icons/hicolor"

# What an install from before the application id left.
mkdir -p "$apps" "$icons/128x128/apps"
printf '[Desktop Entry]\nType=Application\nName=Zorvik\nExec=%s %%u\nMimeType=x-scheme-handler/zorvik;\n' \
  "$HOME/.local/bin/zorvik" >"$apps/zorvik.desktop"
printf 'old' >"$icons/128x128/apps/zorvik.png"
xdg-mime default zorvik.desktop x-scheme-handler/zorvik

"$source_dir/scripts/install-user.sh" "$work/build/zorvik" >/dev/null || fail "the install exited with $?"
[[ -x "$HOME/.local/bin/zorvik" ]] || fail "no program in ~/.local/bin"
[[ -f "$HOME/.local/lib/zorvik/web-process/libzorvik-pages.so" ]] || fail "no module in ~/.local/lib/zorvik/web-process"
grep -qx "Exec=$HOME/.local/bin/zorvik %u" "$apps/com.zorvik.desktop.desktop" || fail "no entry for the installed program"
[[ ! -e "$apps/zorvik.desktop" ]] || fail "the entry of the earlier install is still there"
[[ ! -e "$icons/128x128/apps/zorvik.png" ]] || fail "the icon of the earlier install is still there"
for size in 16 24 32 48 64 128 256; do
  [[ -f "$icons/${size}x${size}/apps/com.zorvik.desktop.png" ]] || fail "no ${size}x${size} icon"
done
[[ -f "$icons/scalable/apps/com.zorvik.desktop.svg" ]] || fail "no scalable icon"
[[ "$(xdg-mime query default x-scheme-handler/zorvik)" == com.zorvik.desktop.desktop ]] \
  || fail "zorvik:// links do not open the new entry"
echo "ok: make install installs by the application id and replaces the entry of an earlier install"
