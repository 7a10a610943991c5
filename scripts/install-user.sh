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

# The desktop entry's Exec must name the program so that every launcher finds
# it. A "%" is written "%%" there, yet GLib looks for the program under the
# written name before it expands anything, so it refuses such an entry and
# zorvik:// links would do nothing; control characters and text that is not
# UTF-8 cannot stand in an entry at all. Such a path is refused before
# anything is copied.
expressible() {
  local path=$1 what=$2
  if [[ "$path" == *%* ]]; then
    echo "install-user.sh: $what $path holds a \"%\", which a desktop entry's Exec cannot name (GLib refuses the entry, so zorvik:// links would do nothing); install from and into folders without \"%\" in their paths" >&2
    exit 1
  fi
  if [[ "$path" =~ [[:cntrl:]] ]] || ! iconv -f UTF-8 -t UTF-8 <<<"$path" >/dev/null 2>&1; then
    echo "install-user.sh: $what $path holds control characters or is not UTF-8 text, which a desktop entry cannot hold" >&2
    exit 1
  fi
}
if ((entry_only)); then expressible "$program" "the program"; else expressible "$HOME/.local/bin/zorvik" "the install path"; fi

# The application id names the desktop entry and the icons.
app_id=com.zorvik.desktop
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
apps="$data_home/applications"
mkdir -p "$apps"

if ((!entry_only)); then
  bin="$HOME/.local/bin"
  mkdir -p "$bin"
  # Copy next to the target and rename, so a running copy is never half-written.
  # -T: the new file takes the name itself; whatever stood there (a link to a
  # folder included) is replaced, and nothing is ever moved into a folder.
  install -m 0755 "$program" "$bin/.zorvik.new"
  mv -fT "$bin/.zorvik.new" "$bin/zorvik"
  # The program's module for its web process, in the folder it looks in
  # once installed (~/.local/lib/zorvik/web-process beside ~/.local/bin). The
  # program loads it only from folders that no one else can write, so its
  # own folders are made so whatever the umask.
  module="$(dirname "$program")/web-process/libzorvik-pages.so"
  if [[ -f "$module" ]]; then
    modules="$HOME/.local/lib/zorvik/web-process"
    mkdir -p "$modules"
    chmod go-w "$HOME/.local/lib/zorvik" "$modules"
    install -m 0644 "$module" "$modules/.libzorvik-pages.so.new"
    mv -fT "$modules/.libzorvik-pages.so.new" "$modules/libzorvik-pages.so"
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
# understand quotes), then escaped once more as a string value. It holds no
# "%" (see expressible).
quoted=$program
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
mv -fT "$staged/$app_id.desktop" "$entry"
# The entry of an earlier install, named zorvik.desktop, would show the
# program twice; the zorvik:// handler moves to the new entry below.
rm -f "$apps/zorvik.desktop"

if command -v update-desktop-database >/dev/null; then update-desktop-database "$apps"; fi
if command -v xdg-mime >/dev/null; then xdg-mime default "$app_id.desktop" x-scheme-handler/zorvik; fi
echo "Installed $entry for $program; zorvik:// links now open it."
