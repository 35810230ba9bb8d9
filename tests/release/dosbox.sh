#!/usr/bin/env bash
# The README's DOSBox command, scripts/dosbox, started from another working
# folder out of a copy of the sources in a folder whose name has blanks: KOVA
# loads from drive C:, and C: holds what KOVA.ZIP holds and nothing else.
# Usage: dosbox.sh SOURCE_DIR   (exit 77: DOSBox is not installed)
set -euo pipefail
src=$(realpath "$1")
command -v dosbox >/dev/null || { echo "skipped: dosbox is not installed"; exit 77; }
tmp=$(mktemp -d)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/a folder/kova"
mkdir -p "$copy" "$tmp/d" "$tmp/home"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$copy"
printf '[cpu]\ncycles=fixed 20000\n[sdl]\noutput=surface\n' >"$tmp/dosbox.conf"
(cd / && HOME=$tmp/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
  "$copy/scripts/dosbox" -conf "$tmp/dosbox.conf" -c "mount d \"$tmp/d\"" \
  -c 'if errorlevel 1 echo refused>> D:\R.TXT' -c 'if not errorlevel 1 echo loaded>> D:\R.TXT' \
  -c 'dir /b C:\ >> D:\DIR.TXT' -c exit) >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; echo "FAIL: scripts/dosbox"; exit 1; }
result=$(tr -d '\r' <"$tmp/d/R.TXT" 2>/dev/null || true)
[ "$result" = loaded ] || { cat "$tmp/log"; echo "FAIL: KOVA on C: said '$result', not loaded"; exit 1; }
listed=$(tr -d '\r' <"$tmp/d/DIR.TXT" | tr 'a-z' 'A-Z' | sed '/^$/d' | sort)
zipped=$(unzip -Z1 "$copy/dist/KOVA.ZIP" | sort)
[ "$listed" = "$zipped" ] ||
  { echo "FAIL: C: holds '$(echo $listed)', KOVA.ZIP '$(echo $zipped)'"; exit 1; }
echo "KOVA loaded from C:, which holds $(echo $listed)"
