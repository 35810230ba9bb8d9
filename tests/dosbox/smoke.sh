#!/usr/bin/env bash
# Runs KOVA.COM in DOSBox without a display and checks its exit code.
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
  -c "exit" >"$dir/log" 2>&1 || { cat "$dir/log"; exit 1; }
result=$(tr -d '\r' < "$dir/c/R.TXT")
echo "$result"
[ "$result" = "first-ok" ]
