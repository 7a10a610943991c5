#!/usr/bin/env bash
# Installs the program for the current user and registers it as the handler of
# zorvik:// links, following the XDG folder rules (XDG_DATA_HOME, XDG_CONFIG_HOME).
#   install-user.sh PROGRAM        copy PROGRAM to ~/.local/bin (its web-process module to
#                                  ~/.local/lib/zorvik), icons, desktop entry
#   install-user.sh --entry PROGRAM  only the desktop entry, pointing at PROGRAM in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

entry_only=0
if [[ "${1:-}" == --entry ]]; then entry_only=1; shift; fi
program=$(realpath "${1:?usage: install-user.sh [--entry] PROGRAM}")
[[ -x "$program" ]] || { echo "install-user.sh: $program is not a program" >&2; exit 1; }

# The application id names the desktop entry and the icons.
app_id=com.zorvik.desktop
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
apps="$data_home/applications"
mkdir -p "$apps"

if ((!entry_only)); then
  bin="$HOME/.local/bin"
  mkdir -p "$bin"
  # Copy next to the target and rename, so a running copy is never half-written.
  install -m 0755 "$program" "$bin/.zorvik.new"
  mv -f "$bin/.zorvik.new" "$bin/zorvik"
  # The program's module for its web process, in the folder it looks in
  # once installed (~/.local/lib/zorvik/web-process beside ~/.local/bin).
  module="$(dirname "$program")/web-process/libzorvik-pages.so"
  if [[ -f "$module" ]]; then
    modules="$HOME/.local/lib/zorvik/web-process"
    mkdir -p "$modules"
    install -m 0644 "$module" "$modules/.libzorvik-pages.so.new"
    mv -f "$modules/.libzorvik-pages.so.new" "$modules/libzorvik-pages.so"
  fi
  program="$bin/zorvik"
  # The icons by the application id, as the package installs them; the ones
  # named zorvik of an earlier install go.
  icons="$data_home/icons/hicolor"
  for size in 16 24 32 48 64 128 256; do
    source="$root/icons/${size}x${size}.png"
    [[ $size == 256 ]] && source="$root/icons/128x128@2x.png"
    mkdir -p "$icons/${size}x${size}/apps"
    install -m 0644 "$source" "$icons/${size}x${size}/apps/$app_id.png"
    rm -f "$icons/${size}x${size}/apps/zorvik.png"
  done
  mkdir -p "$icons/scalable/apps"
  install -m 0644 "$root/icons/icon.svg" "$icons/scalable/apps/$app_id.svg"
fi

# The Exec value: the program's path, quoted only when it holds characters that
# desktop entries reserve (simple readers such as xdg-open's fallback do not
# understand quotes), escaped once more as a string value, "%" doubled.
quoted=${program//%/%%}
if [[ "$program" =~ [[:space:]\"\'\\\<\>\~\|\&\;\$\*\?\#\(\)\`] ]]; then
  quoted=${quoted//\\/\\\\}
  quoted=${quoted//\"/\\\"}
  quoted=${quoted//\`/\\\`}
  quoted=${quoted//\$/\\\$}
  quoted=\"$quoted\"
fi
quoted=${quoted//\\/\\\\}

entry="$apps/$app_id.desktop"
staged=$(mktemp -d "$apps/.zorvik-XXXXXX")
trap 'rm -rf "$staged"' EXIT
sed "s|@EXEC@|$(printf '%s' "$quoted" | sed 's/[&|\\]/\\&/g')|" "$root/packaging/$app_id.desktop.in" > "$staged/$app_id.desktop"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$staged/$app_id.desktop"; fi
mv -f "$staged/$app_id.desktop" "$entry"
# The entry of an earlier install, named zorvik.desktop, would show the
# program twice; the zorvik:// handler moves to the new entry below.
rm -f "$apps/zorvik.desktop"

if command -v update-desktop-database >/dev/null; then update-desktop-database "$apps"; fi
if command -v xdg-mime >/dev/null; then xdg-mime default "$app_id.desktop" x-scheme-handler/zorvik; fi
echo "Installed $entry for $program; zorvik:// links now open it."
