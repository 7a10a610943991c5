#!/usr/bin/env bash
# The Debian package that `make deb` built: it holds the program, its
# web-process module where the installed program looks for it, the desktop
# entry, the icons and the metainfo, and depends on the run-time libraries.
#   deb_test.sh PACKAGE.deb
set -uo pipefail
package=${1:?usage: deb_test.sh PACKAGE.deb}
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f "$package" ]] || fail "no package $package"

files=$(dpkg-deb --contents "$package" | awk '{print $NF}' | sed 's|^\./|/|')
for path in \
  /usr/bin/zorvik \
  /usr/lib/zorvik/web-process/libzorvik-pages.so \
  /usr/share/applications/com.zorvik.desktop.desktop \
  /usr/share/metainfo/com.zorvik.desktop.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/com.zorvik.desktop.svg \
  /usr/share/doc/zorvik/copyright; do
  grep -qx "$path" <<<"$files" || fail "the package lacks $path"
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/com.zorvik.desktop.png" <<<"$files" \
    || fail "the package lacks the ${size}x${size} icon"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$package" "$work"
entry="$work/usr/share/applications/com.zorvik.desktop.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=zorvik %u' "$entry" || fail "the desktop entry does not start the installed program"
grep -qx 'MimeType=x-scheme-handler/zorvik;' "$entry" || fail "the desktop entry does not take zorvik:// links"
appstreamcli validate --no-net "$work/usr/share/metainfo/com.zorvik.desktop.metainfo.xml" >/dev/null \
  || fail "the metainfo does not validate"

depends=$(dpkg-deb --field "$package" Depends)
for library in libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 xdg-utils; do
  grep -q "\b$library\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
# The installed program finds its module where the package put it and takes
# it: the web process of its first page has loaded the program's own copy of
# it (made in a private folder of the runtime folder), byte for byte the
# packaged one. Needs a display (the Makefile runs this under
# tests/desktop/with_display.sh).
module="$work/usr/lib/zorvik/web-process/libzorvik-pages.so"
"$work/usr/bin/zorvik" >"$work/program.log" 2>&1 &
program=$!
loaded=
for _ in $(seq 1200); do
  loaded=$(grep -hosE "${XDG_RUNTIME_DIR:?}/zorvik-pages-[^/]+/libzorvik-pages\.so" /proc/[0-9]*/maps | head -n 1)
  [[ -n "$loaded" ]] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
same=0
[[ -n "$loaded" ]] && cmp -s "$loaded" "$module" && same=1
kill "$program" 2>/dev/null; wait "$program" 2>/dev/null
((same)) || fail "the installed program's web process did not load its copy of $module: $(cat "$work/program.log")"

echo "ok: $(basename "$package") holds the program, its module, the entry, the icons and the metainfo"
