#!/usr/bin/env bash
# The memory KOVA holds while resident, as docs/KOVA.TXT and the README's
# requirements state it, is what the build keeps: the paragraphs KOVA.COM
# keeps on the emulated PC (with and without /K), in bytes, and what MEM /C
# shows, 16 bytes more for the block's header.
# Usage: resident.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

kept() { (cd "$build" && printf 'machine\nrun KOVA.COM %s\n' "$1" | ./kovapc run - | sed -n 's/^resident //p'); }
paragraphs=$(kept "")
[ -n "$paragraphs" ] || { echo "FAIL: KOVA.COM did not stay resident on the emulated PC"; exit 1; }
with_k=$(kept /K)
[ "$with_k" = "$paragraphs" ] || fail "KOVA /K keeps $with_k paragraphs, KOVA $paragraphs"
grouped() { echo "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }
bytes=$(grouped $((paragraphs * 16)))
mem=$(grouped $((paragraphs * 16 + 16)))

# The texts joined into one line each, so that a figure may stand across a line end.
flat() { tr -s ' \r\n' '   ' <"$1"; }
for f in docs/KOVA.TXT README.md; do
  text=$(flat "$src/$f")
  for want in "$bytes bytes of" "$paragraphs paragraphs" "MEM /C\`\{0,1\} shows $mem"; do
    echo "$text" | grep -q -- "$want" || fail "$f does not say '$want' (the build keeps $paragraphs paragraphs)"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "resident: $paragraphs paragraphs, $bytes bytes (MEM /C $mem), as KOVA.TXT and README.md say"
