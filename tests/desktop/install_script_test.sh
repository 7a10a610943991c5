#!/usr/bin/env bash
# `make install` (scripts/install-user.sh) in scratch homes: the program file
# is replaced, never moved into a folder that its name links to; a path that
# a desktop entry can name is quoted so that GLib (gio open, as a browser
# opens a zorvik:// link) starts the installed program with the URL; a path
# that it cannot name is refused before anything is installed. A stand-in
# plays the program and writes down the arguments it was started with.
#   install_script_test.sh SOURCE-DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-install-XXXXXX")
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset XDG_DATA_DIRS XDG_CONFIG_DIRS DBUS_SESSION_BUS_ADDRESS
export DISPLAY=${DISPLAY:-:0}

mkdir -p "$work/build/web-process"
cat >"$work/build/zorvik" <<'SH'
#!/bin/sh
printf '%s\n' "$@" >"$ZORVIK_TEST_ARGS"
SH
chmod +x "$work/build/zorvik"
echo module >"$work/build/web-process/libzorvik-pages.so"

# Installs into a fresh home whose name ends in $1; prints the script's status.
install_into() {
  home="$work/homes/$1"
  mkdir -p "$home"
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
  "$source_dir/scripts/install-user.sh" "$work/build/zorvik" >"$work/stdout" 2>"$work/stderr"
}

# A zorvik:// link opened the way GLib opens it reaches the installed program.
check_link_opens() {
  export ZORVIK_TEST_ARGS="$work/args"
  rm -f "$ZORVIK_TEST_ARGS"
  gio open "zorvik://probe/$1" 2>"$work/gio" || fail "$1: gio open failed: $(cat "$work/gio")"
  for _ in $(seq 600); do [[ -s "$ZORVIK_TEST_ARGS" ]] && break; sleep 0.1; done
  [[ "$(cat "$ZORVIK_TEST_ARGS" 2>/dev/null)" == "zorvik://probe/$1" ]] \
    || fail "$1: the link did not start the installed program with the URL"
}

# Names a desktop entry can hold, with the characters its Exec must quote.
n=0
for name in plain 'with space' "it's" 'say "hi"' 'back\slash' 'dollar$HOME' 'tick`x`' 'semi;amp&pipe|' 'star*?#~'; do
  n=$((n + 1))
  install_into "$n-$name" || fail "$name: the install failed: $(cat "$work/stderr")"
  cmp -s "$work/build/zorvik" "$home/.local/bin/zorvik" || fail "$name: the program was not installed"
  check_link_opens "$n"
done

# The program's name links to a folder: the link is replaced by the program,
# and nothing goes into the folder.
mkdir -p "$work/homes/linked/.local/bin" "$work/elsewhere"
ln -s "$work/elsewhere" "$work/homes/linked/.local/bin/zorvik"
mkdir -p "$work/homes/linked/.local/lib/zorvik/web-process" "$work/elsewhere-module"
ln -s "$work/elsewhere-module" "$work/homes/linked/.local/lib/zorvik/web-process/libzorvik-pages.so"
install_into linked || fail "linked: the install failed: $(cat "$work/stderr")"
[[ -f "$home/.local/bin/zorvik" && ! -L "$home/.local/bin/zorvik" ]] \
  || fail "linked: ~/.local/bin/zorvik is not the program file"
[[ -f "$home/.local/lib/zorvik/web-process/libzorvik-pages.so" && ! -L "$home/.local/lib/zorvik/web-process/libzorvik-pages.so" ]] \
  || fail "linked: the module is not a file of its own"
[[ -z "$(find "$work/elsewhere" "$work/elsewhere-module" -mindepth 1)" ]] || fail "linked: something was moved into the linked folders"
check_link_opens linked

# A real folder where the program goes: the install fails, and says so.
mkdir -p "$work/homes/folder/.local/bin/zorvik"
install_into folder && fail "folder: the install reported success over a folder"

# The module's folders are writable by the user alone whatever the umask.
(umask 002; install_into umask) || fail "umask: the install failed: $(cat "$work/stderr")"
home="$work/homes/umask"
for dir in "$home/.local/lib/zorvik" "$home/.local/lib/zorvik/web-process"; do
  [[ "$(stat -c %a "$dir")" == 755 ]] || fail "umask: $dir has mode $(stat -c %a "$dir")"
done

# A "%" in the install path or the program's path: refused with a clear text,
# and nothing installed.
install_into 'per%cent' && fail "percent: the install reported success"
grep -q 'holds a "%"' "$work/stderr" || fail "percent: no clear refusal: $(cat "$work/stderr")"
[[ ! -e "$home/.local/bin/zorvik" && ! -e "$home/.local/share/applications" ]] || fail "percent: something was installed"
mkdir -p "$work/b%d"
cp "$work/build/zorvik" "$work/b%d/zorvik"
HOME="$work/homes/plain-entry" XDG_DATA_HOME="$work/homes/plain-entry/data" \
  "$source_dir/scripts/install-user.sh" --entry "$work/b%d/zorvik" >/dev/null 2>"$work/stderr" \
  && fail "percent: --entry took a program path with a %"
grep -q 'holds a "%"' "$work/stderr" || fail "percent: --entry gave no clear refusal: $(cat "$work/stderr")"

echo "ok: the install replaces the program file, quotes what an entry can name and refuses what it cannot"
