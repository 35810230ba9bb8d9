#!/usr/bin/env bash
# Two copies of the sources, in folders of different names and depths, with
# different file times, umasks and time zones, each built with scripts/release
# from another working folder: dist/ must come out byte for byte the same, with
# no build folder named in KOVA.COM, and its KOVA.COM the one this build tests.
# Usage: reproducible.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(realpath "$1") build=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

copy() { # SOURCE DEST TIME: the files a clone holds, as they stand in the sources
  mkdir -p "$2"
  (cd "$1" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$2"
  find "$2" -exec touch -h -d "$3" {} +
}
a=$tmp/a
b=$tmp/a-folder-with-a-much-longer-name/and/deeper/b
copy "$src" "$a" "2001-02-03 04:05:06"
copy "$src" "$b" "now"
mkdir -p "$tmp/elsewhere"
(cd "$tmp/elsewhere" && umask 022 && TZ=UTC "$a/scripts/release") >"$tmp/a.log" 2>&1 ||
  { cat "$tmp/a.log"; echo "FAIL: the first release"; exit 1; }
(cd / && umask 077 && TZ=Pacific/Kiritimati "$b/scripts/release") >"$tmp/b.log" 2>&1 ||
  { cat "$tmp/b.log"; echo "FAIL: the second release"; exit 1; }

status=0
if ! diff -r "$a/dist" "$b/dist"; then
  echo "FAIL: the two releases differ"
  for z in KOVA.ZIP freedos/kova.zip; do
    cmp "$a/dist/$z" "$b/dist/$z" || { zipinfo -l "$a/dist/$z"; zipinfo -l "$b/dist/$z"; }
  done
  status=1
fi
for d in "$a" "$b"; do
  if grep -aqF -e "$d" -e "$tmp" "$d/dist/KOVA/KOVA.COM"; then
    echo "FAIL: KOVA.COM names its build folder $d"
    status=1
  fi
done
if ! cmp "$build/KOVA.COM" "$a/dist/KOVA/KOVA.COM"; then
  echo "FAIL: the release's KOVA.COM is not the one this build tests"
  status=1
fi
[ "$status" -eq 0 ] || exit 1
echo "two releases byte for byte the same:"
cat "$a/dist/SHA256SUMS"
