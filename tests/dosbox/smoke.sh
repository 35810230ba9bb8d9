#!/usr/bin/env bash
# Runs KOVA.COM twice in DOSBox without a display: the first start stays
# resident (exit code 0), the second is refused (exit code 1).
# Usage: smoke.sh KOVA.COM
set -euo pipefail
com=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/c"
cp "$com" "$dir/c/KOVA.COM"
cat > "$dir/dosbox.conf" <<'CONF'
[cpu]
cycles=fixed 20000
[sdl]
output=surface
CONF
# `if errorlevel` redirections create the file even when false, so append.
HOME=$dir SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$dir/dosbox.conf" \
  -c "mount c $dir/c" -c "c:" \
  -c "KOVA.COM" \
  -c "if errorlevel 1 echo first-failed>> R.TXT" \
  -c "if not errorlevel 1 echo first-ok>> R.TXT" \
  -c "KOVA.COM" \
  -c "if errorlevel 1 echo second-refused>> R.TXT" \
  -c "if not errorlevel 1 echo second-ok>> R.TXT" \
  -c "exit" >"$dir/log" 2>&1 || { cat "$dir/log"; exit 1; }
result=$(tr -d '\r' < "$dir/c/R.TXT" | tr '\n' ' ')
echo "$result"
# Loaded the first time, refused the second.
[ "$result" = "first-ok second-refused " ]
