#!/usr/bin/env bash
# Renders the mark in icon.svg into every icon file the program and its packages use.
# The rendered files are committed; run this by hand after changing icon.svg.
# Needs rsvg-convert (librsvg2-bin), png2icns (icnsutils) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio icon.svg -o "$2"; }

# The sizes of the hicolor theme that the packages install (256 is 128x128@2x.png).
for size in 16 24 32 48 64; do render "$size" "${size}x${size}.png"; done
render 128 128x128.png
render 256 128x128@2x.png
render 128 icon.png

for size in 16 32 48 128 256 512; do render "$size" "$tmp/$size.png"; done
png2icns icon.icns "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/128.png" "$tmp/256.png" "$tmp/512.png" >/dev/null
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" icon.ico
