#!/usr/bin/env bash
# The version in VERSION is the one the banner of KOVA.COM shows, the FreeDOS
# package's LSM carries, and KOVA.TXT and the README name; no other version is
# named in those texts.
# Usage: version.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
version=$(head -n 1 "$src/VERSION")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

grep -aqF "KOVA: Palette Changer, v$version" "$build/KOVA.COM" ||
  fail "the banner in KOVA.COM is not 'KOVA: Palette Changer, v$version'"

SOURCE_DATE_EPOCH=1 "$src/release/pack.sh" "$build/KOVA.COM" "$src" "$tmp/dist" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; fail "pack.sh"; }
lsm=$(unzip -p "$tmp/dist/freedos/kova.zip" APPINFO/KOVA.LSM | tr -d '\r' | sed -n 's/^Version: *//p')
[ "$lsm" = "$version" ] || fail "KOVA.LSM says Version '$lsm'"

# Every "KOVA 1.23", "v1.23" or "version 1.23" in the texts.
named() { grep -oE '(KOVA |\b[vV]|[vV]ersion:? +)[0-9]+\.[0-9]{2}\b' "$1" | grep -oE '[0-9]+\.[0-9]{2}$'; }
head -n 1 "$src/docs/KOVA.TXT" | grep -q "^KOVA $version " ||
  fail "KOVA.TXT does not begin with 'KOVA $version'"
for f in docs/KOVA.TXT README.md; do
  found=$(named "$src/$f" | sort -u | tr '\n' ' ')
  [ "$found" = "$version " ] || fail "$f names the versions '$found', VERSION says $version"
done

[ "$failures" -eq 0 ] || exit 1
echo "version $version in the banner, KOVA.LSM, KOVA.TXT and README.md"
