#!/usr/bin/env bash
# Writes the release of one KOVA.COM into a folder:
#   KOVA.ZIP           what a DOS user unpacks: KOVA.COM, its message catalogs (KOVA.DE, ...),
#                      KOVA.TXT, LICENSE.TXT, the palettes
#   KOVA/              KOVA.ZIP unpacked, for DOSBox to mount
#   freedos/kova.zip   the FreeDOS package: APPINFO/KOVA.LSM, BIN/KOVA.COM, DOC/KOVA/...,
#                      HELP/KOVA.HTM, NLS/KOVA.DE ..., SOURCE/KOVA/SOURCES.ZIP
#   SHA256SUMS         of both zips
# Every entry carries the time of the last commit (or SOURCE_DATE_EPOCH), so that
# the same sources give the same bytes wherever and whenever they are packed.
# Usage: pack.sh KOVA.COM SOURCE_DIR OUT_DIR
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: pack.sh KOVA.COM SOURCE_DIR OUT_DIR" >&2; exit 2; }
com=$(realpath "$1")
src=$(realpath "$2")
out=$3
fail() { echo "release: $*" >&2; exit 1; }

export TZ=UTC LC_ALL=C
version=$(head -n 1 "$src/VERSION")
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) ||
    fail "no commit to take the date from: set SOURCE_DATE_EPOCH"
fi
# Zip keeps times in 2-second steps and rounds odd seconds up: round down here.
stamp=$((SOURCE_DATE_EPOCH - SOURCE_DATE_EPOCH % 2))
day=$(date -d "@$stamp" +%Y-%m-%d)

# The sample palettes, each an 8.3 upper-case name: KOVA's own and JASC-PAL
# (.PAL), a hex list (.HEX), a binary palette (.BIN).
shopt -s nullglob
palettes=()
for p in "$src"/docs/*.PAL "$src"/docs/*.HEX "$src"/docs/*.BIN; do
  name=$(basename "$p")
  [[ $name =~ ^[A-Z0-9_-]{1,8}\.(PAL|HEX|BIN)$ ]] || fail "$name is not an 8.3 upper-case name"
  palettes+=("$name")
done
[ ${#palettes[@]} -gt 0 ] || fail "no sample palettes (docs/*.PAL)"
mapfile -t palettes < <(printf "%s\n" "${palettes[@]}" | LC_ALL=C sort)

# The message catalogs, KOVA.LL: already CP437 with CR LF in the repository.
catalogs=()
for c in "$src"/nls/KOVA.*; do
  name=$(basename "$c")
  [[ $name =~ ^KOVA\.[A-Z]{2}$ ]] || fail "nls/$name is not a catalog's name (KOVA.LL)"
  catalogs+=("$name")
done
[ ${#catalogs[@]} -gt 0 ] || fail "no message catalogs (nls/KOVA.*)"
mapfile -t catalogs < <(printf "%s\n" "${catalogs[@]}" | LC_ALL=C sort)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text for DOS: UTF-8 in the repository, CP437 with CRLF line ends in the release.
dos_text() {
  iconv -f UTF-8 -t CP437 "$1" >"$work/cp437" || fail "$1 has a character CP437 lacks"
  awk '{ sub(/\r$/, ""); printf "%s\r\n", $0 }' "$work/cp437" >"$2"
}

# What a user gets.
files=$work/files
mkdir "$files"
cp "$com" "$files/KOVA.COM"
# Beside KOVA.COM, where it looks for its catalog after NLSPATH and NLS\.
for c in "${catalogs[@]}"; do cp "$src/nls/$c" "$files/$c"; done
dos_text "$src/docs/KOVA.TXT" "$files/KOVA.TXT"
dos_text "$src/LICENSE" "$files/LICENSE.TXT"
# A binary palette goes as it is; the others are text.
for p in "${palettes[@]}"; do
  if [[ $p == *.BIN ]]; then cp "$src/docs/$p" "$files/$p"; else dos_text "$src/docs/$p" "$files/$p"; fi
done

# The FreeDOS package's description. Primary-site names the package itself:
# the project has no download site of its own.
cat >"$work/KOVA.LSM" <<LSM
Begin3
Title:          KOVA
Version:        $version
Entered-date:   $day
Description:    Resident editor of the 16 VGA text colours (Ctrl+RightShift+P)
Summary:        KOVA stays resident and opens a window over any text-mode program to set the red, green and blue of each of the 16 text colours; palette files load, save and apply from the command line.
Keywords:       palette, colours, VGA, text mode, resident, TSR
Author:         The KOVA authors
Maintained-by:  The KOVA authors
Primary-site:   kova.zip (this package, with its sources in SOURCE\KOVA\SOURCES.ZIP)
Platforms:      DOS, 386, VGA
Copying-policy: MIT
End
LSM
pkg=$work/pkg
mkdir -p "$pkg/APPINFO" "$pkg/BIN" "$pkg/DOC/KOVA" "$pkg/HELP" "$pkg/NLS" "$pkg/SOURCE/KOVA"
dos_text "$work/KOVA.LSM" "$pkg/APPINFO/KOVA.LSM"
cp "$files/KOVA.COM" "$pkg/BIN/"
cp "$files/KOVA.TXT" "$files/LICENSE.TXT" "$pkg/DOC/KOVA/"
for p in "${palettes[@]}"; do cp "$files/$p" "$pkg/DOC/KOVA/"; done
# FreeDOS keeps the catalogs of every program in %DOSDIR%\NLS, which NLSPATH names.
for c in "${catalogs[@]}"; do cp "$files/$c" "$pkg/NLS/"; done

# The help page: FreeDOS's HELP opens TOPIC.HTM in its folder for "HELP TOPIC".
# It is KOVA.TXT itself, preformatted, so that the two never disagree.
{
  printf '<html>\n<head><title>KOVA %s</title></head>\n<body>\n<h1>KOVA %s</h1>\n<pre>\n' \
    "$version" "$version"
  tr -d '\r' <"$src/docs/KOVA.TXT" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'
  printf '</pre>\n</body>\n</html>\n'
} >"$work/KOVA.HTM"
dos_text "$work/KOVA.HTM" "$pkg/HELP/KOVA.HTM"

# The sources, as the commit holds them (the files git tracks; outside git,
# the tree without what a build or a release writes), in a zip of their own:
# their long and lower-case names do not fit DOS's 8.3 folders, and a zip
# keeps them whole for a machine that can hold them.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$src" ls-files -z >"$work/sources.list"
else
  (cd "$src" && find . \( -name .git -o -path ./build -o -path './build-*' -o -path ./dist \
    -o -name node_modules \) -prune -o \( -type f -o -type l \) -printf '%P\0' ) >"$work/sources.list"
fi
sources=$work/sources
mkdir "$sources"
(cd "$src" && tar --null -T - -cf -) <"$work/sources.list" |
  tar -xf - -C "$sources" || fail "the sources could not be copied"
# Modes as git keeps them: 755 for what runs, 644 for the rest.
find "$sources" -type f -perm -u+x -exec chmod 755 {} +
find "$sources" -type f ! -perm -u+x -exec chmod 644 {} +
find "$sources" -exec touch -h -d "@$stamp" {} +
(cd "$sources" && LC_ALL=C sort -z "$work/sources.list" |
  xargs -0 zip -X -D -q -9 "$pkg/SOURCE/KOVA/SOURCES.ZIP") || fail "the sources could not be zipped"

# Fixed modes and times: zip keeps both (and the time as local time, hence TZ=UTC).
find "$files" "$pkg" -type f -exec chmod 644 {} +
find "$files" "$pkg" -type d -exec chmod 755 {} +
find "$files" "$pkg" -exec touch -h -d "@$stamp" {} +

# -X: no uid, gid or extra times; the entries in the order given.
(cd "$files" && zip -X -D -q -9 "$work/KOVA.ZIP" KOVA.COM "${catalogs[@]}" KOVA.TXT LICENSE.TXT \
  "${palettes[@]}")
pkg_docs=(DOC/KOVA/KOVA.TXT DOC/KOVA/LICENSE.TXT)
for p in "${palettes[@]}"; do pkg_docs+=("DOC/KOVA/$p"); done
pkg_nls=()
for c in "${catalogs[@]}"; do pkg_nls+=("NLS/$c"); done
(cd "$pkg" && zip -X -q -9 "$work/kova.zip" APPINFO/ APPINFO/KOVA.LSM BIN/ BIN/KOVA.COM \
  DOC/ DOC/KOVA/ "${pkg_docs[@]}" HELP/ HELP/KOVA.HTM NLS/ "${pkg_nls[@]}" \
  SOURCE/ SOURCE/KOVA/ SOURCE/KOVA/SOURCES.ZIP)

mkdir -p "$out"
rm -rf "$out/KOVA.ZIP" "$out/KOVA" "$out/freedos" "$out/SHA256SUMS"
mkdir "$out/freedos" "$out/KOVA"
cp "$work/KOVA.ZIP" "$out/"
cp "$work/kova.zip" "$out/freedos/"
unzip -q "$out/KOVA.ZIP" -d "$out/KOVA"
(cd "$out" && sha256sum KOVA.ZIP freedos/kova.zip >SHA256SUMS)
echo "release $version in $out:"
(cd "$out" && ls -l KOVA.ZIP freedos/kova.zip | awk '{ print "  " $NF ": " $5 " bytes" }')
