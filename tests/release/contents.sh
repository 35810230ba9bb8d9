#!/usr/bin/env bash
# Packs this build's KOVA.COM as the release does and checks what a user gets:
# the names (8.3, upper case, no folders in KOVA.ZIP), the FreeDOS package's
# layout and LSM, its help page, its message catalogs and its sources, the text files in CP437 with CRLF line ends and the same words
# as in the sources, the entry times from the last commit, and SHA256SUMS.
# Usage: contents.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
check() { # what, then a command that must succeed
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# The date comes from the last commit when SOURCE_DATE_EPOCH is not set.
unset SOURCE_DATE_EPOCH
"$src/release/pack.sh" "$build/KOVA.COM" "$src" "$tmp/dist" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; echo "FAIL: pack.sh"; exit 1; }
dist=$tmp/dist
version=$(head -n 1 "$src/VERSION")

shopt -s nullglob
pals=()
for p in "$src"/docs/*.PAL "$src"/docs/*.HEX "$src"/docs/*.BIN; do pals+=("$(basename "$p")"); done
mapfile -t pals < <(printf '%s\n' ${pals[@]+"${pals[@]}"} | LC_ALL=C sort)
cats=()
for c in "$src"/nls/KOVA.*; do cats+=("$(basename "$c")"); done
mapfile -t cats < <(printf '%s\n' ${cats[@]+"${cats[@]}"} | LC_ALL=C sort)
for want in KOVA.DE KOVA.EN KOVA.ES KOVA.FR; do
  check "nls/ has no $want" bash -c '[[ " $1 " == *" $2 "* ]]' _ "${cats[*]}" "$want"
done

# ---- KOVA.ZIP: exactly these names, in this order
expected=$(printf '%s\n' KOVA.COM ${cats[@]+"${cats[@]}"} KOVA.TXT LICENSE.TXT ${pals[@]+"${pals[@]}"})
names=$(unzip -Z1 "$dist/KOVA.ZIP")
check "KOVA.ZIP holds '$(echo $names)', not '$(echo $expected)'" [ "$names" = "$expected" ]
while read -r n; do
  check "KOVA.ZIP name '$n' is not 8.3 upper case" grep -Eq '^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$' <<<"$n"
done <<<"$names"

# ---- the FreeDOS package: the layout the package manager unpacks
pkg_expected=$(printf '%s\n' APPINFO/ APPINFO/KOVA.LSM BIN/ BIN/KOVA.COM DOC/ DOC/KOVA/ \
  DOC/KOVA/KOVA.TXT DOC/KOVA/LICENSE.TXT ${pals[@]+"${pals[@]/#/DOC/KOVA/}"} \
  HELP/ HELP/KOVA.HTM NLS/ ${cats[@]+"${cats[@]/#/NLS/}"} SOURCE/ SOURCE/KOVA/ SOURCE/KOVA/SOURCES.ZIP)
pkg_names=$(unzip -Z1 "$dist/freedos/kova.zip")
check "kova.zip holds '$(echo $pkg_names)', not '$(echo $pkg_expected)'" [ "$pkg_names" = "$pkg_expected" ]
while read -r n; do
  check "kova.zip path '$n' has a part that is not 8.3 upper case" \
    grep -Eq '^([A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?/?)+$' <<<"$n"
done <<<"$pkg_names"

mkdir "$tmp/user" "$tmp/pkg"
unzip -q "$dist/KOVA.ZIP" -d "$tmp/user"
unzip -q "$dist/freedos/kova.zip" -d "$tmp/pkg"
check "KOVA.COM in KOVA.ZIP is not the one built" cmp -s "$build/KOVA.COM" "$tmp/user/KOVA.COM"
check "BIN/KOVA.COM is not the one built" cmp -s "$build/KOVA.COM" "$tmp/pkg/BIN/KOVA.COM"
check "dist/KOVA/ is not KOVA.ZIP unpacked" diff -r "$tmp/user" "$dist/KOVA"
for f in KOVA.TXT LICENSE.TXT ${pals[@]+"${pals[@]}"}; do
  check "DOC/KOVA/$f differs from KOVA.ZIP's" cmp -s "$tmp/user/$f" "$tmp/pkg/DOC/KOVA/$f"
done

# ---- text files: CRLF on every line, CP437, the same text as the sources
crlf_only() { # every line ends in CR LF, no CR elsewhere, the file ends with a line end
  local f=$1 lines crs
  lines=$(wc -l <"$f")
  crs=$(tr -cd '\r' <"$f" | wc -c)
  [ "$lines" -gt 0 ] && [ "$(LC_ALL=C grep -c $'\r$' "$f")" = "$lines" ] && [ "$crs" = "$lines" ] &&
    [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' ')" = "0d0a" ]
}
same_text() { # CP437 + CRLF file, UTF-8 source with LF or CRLF
  cmp -s <(iconv -f CP437 -t UTF-8 "$1" | tr -d '\r') <(tr -d '\r' <"$2")
}
check_text() {
  local f=$1 source=$2
  check "$f: a line does not end in CRLF" crlf_only "$tmp/user/$f"
  check "$f: not the text of $source in CP437" same_text "$tmp/user/$f" "$src/$source"
}
check_text KOVA.TXT docs/KOVA.TXT
check_text LICENSE.TXT LICENSE
for p in ${pals[@]+"${pals[@]}"}; do
  if [[ $p == *.BIN ]]; then
    check "$p is not docs/$p byte for byte" cmp -s "$tmp/user/$p" "$src/docs/$p"
  else
    check_text "$p" "docs/$p"
  fi
done
# The catalogs as the repository holds them (CP437 with CR LF already), in
# both: beside KOVA.COM in KOVA.ZIP, in NLS/ in the package.
for c in ${cats[@]+"${cats[@]}"}; do
  check "$c in KOVA.ZIP is not nls/$c byte for byte" cmp -s "$tmp/user/$c" "$src/nls/$c"
  check "NLS/$c in kova.zip is not nls/$c byte for byte" cmp -s "$tmp/pkg/NLS/$c" "$src/nls/$c"
  check "$c: a line does not end in CRLF" crlf_only "$tmp/user/$c"
done
check "LICENSE.TXT is not the MIT licence of KOVA, 2026" \
  grep -q 'MIT License' "$tmp/user/LICENSE.TXT"
check "LICENSE.TXT names no 2026 KOVA copyright" grep -q 'Copyright (c) 2026 The KOVA' "$tmp/user/LICENSE.TXT"

# ---- the LSM: every field a FreeDOS package carries, Begin3 first and End last
lsm=$tmp/pkg/APPINFO/KOVA.LSM
check "KOVA.LSM: a line does not end in CRLF" crlf_only "$lsm"
tr -d '\r' <"$lsm" >"$tmp/lsm"
field() { sed -n "s/^$1: *//p" "$tmp/lsm"; }
check "KOVA.LSM does not begin with Begin3" [ "$(head -n 1 "$tmp/lsm")" = Begin3 ]
check "KOVA.LSM does not end with End" [ "$(tail -n 1 "$tmp/lsm")" = End ]
for f in Title Version Entered-date Description Summary Keywords Author Maintained-by Primary-site \
  Platforms Copying-policy; do
  check "KOVA.LSM has no $f" [ -n "$(field "$f")" ]
done
check "KOVA.LSM Title is '$(field Title)'" [ "$(field Title)" = KOVA ]
check "KOVA.LSM Version is '$(field Version)', VERSION says $version" [ "$(field Version)" = "$version" ]
check "KOVA.LSM Platforms '$(field Platforms)' lacks DOS, 386 or VGA" \
  bash -c '[[ "$1" =~ DOS ]] && [[ "$1" =~ 386 ]] && [[ "$1" =~ VGA ]]' _ "$(field Platforms)"
check "KOVA.LSM Copying-policy is '$(field Copying-policy)'" [ "$(field Copying-policy)" = MIT ]

# ---- the help page: HTML that FreeDOS's HELP opens as "HELP KOVA", KOVA.TXT's text in it
help=$tmp/pkg/HELP/KOVA.HTM
check "HELP/KOVA.HTM: a line does not end in CRLF" crlf_only "$help"
check "HELP/KOVA.HTM has no <title>KOVA $version</title>" grep -q "<title>KOVA $version</title>" "$help"
unescape() { # the <pre> block of the page, its entities read back
  iconv -f CP437 -t UTF-8 "$1" | tr -d '\r' | sed -n '/^<pre>$/,/^<\/pre>$/p' | sed '1d;$d' |
    sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}
check "HELP/KOVA.HTM does not hold the text of docs/KOVA.TXT" \
  cmp -s <(unescape "$help") <(tr -d '\r' <"$src/docs/KOVA.TXT")
check "HELP/KOVA.HTM has a bare <, > or & outside a tag or an entity" \
  bash -c '! sed -e "s/<[a-z\/][a-z0-9]*>//g" -e "s/&[a-z]*;//g" "$1" | grep -q "[<>&]"' _ "$help"

# ---- the sources: every file the commit holds, byte for byte, with its mode
srczip=$tmp/pkg/SOURCE/KOVA/SOURCES.ZIP
check "SOURCES.ZIP does not hold the files git tracks, sorted" \
  cmp -s <(unzip -Z1 "$srczip") <(git -C "$src" ls-files | LC_ALL=C sort)
mkdir "$tmp/sources"
unzip -q "$srczip" -d "$tmp/sources"
check "SOURCES.ZIP unpacked is not the sources" \
  bash -c 'cd "$1" && git ls-files -z | xargs -0 -I{} cmp -s {} "$2/{}"' _ "$src" "$tmp/sources"
check "SOURCES.ZIP keeps scripts/build not executable" [ -x "$tmp/sources/scripts/build" ]
check "SOURCES.ZIP makes README.md executable" [ ! -x "$tmp/sources/README.md" ]

# ---- every entry dated by the last commit (zip keeps 2-second steps, as UTC here)
commit=$(git -C "$src" log -1 --format=%ct)
want=$(TZ=UTC date -d "@$((commit - commit % 2))" +%Y%m%d.%H%M%S)
for z in "$dist/KOVA.ZIP" "$dist/freedos/kova.zip" "$srczip"; do
  times=$(zipinfo -T "$z" | awk 'NF > 6 && $1 ~ /^[-d]/ { print $7 }' | sort -u)
  check "$(basename "$z") entry times '$(echo $times)', the last commit was $want" [ "$times" = "$want" ]
done

# ---- the checksums
check "SHA256SUMS does not match the zips" bash -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' _ "$dist"
check "SHA256SUMS does not list both zips" \
  [ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | tr '\n' ' ')" = "KOVA.ZIP freedos/kova.zip " ]

[ "$failures" -eq 0 ] || exit 1
echo "release contents as expected: $(echo $names); package $(echo $pkg_names)"
