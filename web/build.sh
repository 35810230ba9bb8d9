#!/usr/bin/env bash
# Builds the static site: the page and its palette readers, js-dos's files it
# needs, KOVA.COM and the palettes of the gallery (the release's samples and
# web/gallery/) for drive C:, and the release zip it links.
# Usage: build.sh KOVA.COM SOURCE_DIR RELEASE_DIR OUT_DIR
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: build.sh KOVA.COM SOURCE_DIR RELEASE_DIR OUT_DIR" >&2; exit 2; }
com=$1 src=$2 rel=$3 out=$4
jsdos=$src/web/node_modules/js-dos
[ -f "$jsdos/package.json" ] || { echo "web: js-dos is not installed: run scripts/setup" >&2; exit 1; }
have=$(sed -n 's/^ *"version": "\(.*\)",$/\1/p' "$jsdos/package.json" | head -n 1)
[ "$have" = 8.4.1 ] || { echo "web: js-dos is $have, not 8.4.1: run scripts/setup" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/js-dos/emulators" "$out/dos"
cp "$jsdos/dist/js-dos.js" "$jsdos/dist/js-dos.css" "$out/js-dos/"
for f in emulators.js wdosbox.js wdosbox.wasm; do cp "$jsdos/dist/emulators/$f" "$out/js-dos/emulators/"; done
cp "$src/web/kova.js" "$src/web/formats.js" "$src/web/kova.css" "$src/web/favicon.svg" "$src/web/gallery/gallery.json" "$out/"
cp "$com" "$out/dos/KOVA.COM"
names=(KOVA.COM)
for p in "$rel"/KOVA/*.PAL "$src"/web/gallery/*.PAL; do
  [ -e "$p" ] || continue
  cp "$p" "$out/dos/"
  names+=("$(basename "$p")")
done
# Every palette the gallery names is on drive C:.
for g in $(sed -n 's/.*"file": *"\([^"]*\)".*/\1/p' "$src/web/gallery/gallery.json"); do
  [ -f "$out/dos/$g" ] || { echo "web: the gallery names $g, which is neither a sample palette nor in web/gallery/" >&2; exit 1; }
done
printf '%s\n' "${names[@]}" | sed 's/.*/"&"/' | paste -sd, | sed 's/.*/[&]/' >"$out/dos/files.json"
cp "$rel/KOVA.ZIP" "$out/KOVA.ZIP"
version=$(head -n 1 "$src/VERSION")
size=$(stat -c %s "$rel/KOVA.ZIP")
sha=$(sha256sum "$rel/KOVA.ZIP" | cut -d ' ' -f 1)
sed -e "s/@VERSION@/$version/" -e "s/@ZIPSIZE@/$size/" -e "s/@ZIPSHA@/$sha/" \
  "$src/web/index.html" >"$out/index.html"
echo "web: $(du -sb "$out" | cut -f 1) bytes in $out"
