#!/usr/bin/env bash
# KOVA in DOSBox, end to end: loaded at the prompt, the hot key, a few edit
# keys and Enter; the colours and the screen are then dumped to a file by
# TDUMP.COM and compared. A second start is refused; Alt+U U unloads, and a
# third start loads again.
# Usage: e2e.sh BUILD_DIR XKEYS
set -euo pipefail
# A desktop under load now and then loses a window or a key event: a second
# attempt is made before the test fails. KOVA itself behaves the same every
# time, so a fault of its own fails both.
if [ -z "${KOVA_E2E_INNER:-}" ]; then
  for attempt in 1 2; do
    KOVA_E2E_INNER=1 "$0" "$@" && exit 0
    echo "e2e: attempt $attempt failed" >&2
  done
  exit 1
fi
build=$1
xkeys=$2
dir=$(mktemp -d)
cleanup() {
  [ -n "${dosbox_pid:-}" ] && kill "$dosbox_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "${KOVA_E2E_KEEP:-}" ]; then echo "kept $dir" >&2; else rm -rf "$dir"; fi
}
trap cleanup EXIT
mkdir "$dir/c"
cp "$build/KOVA.COM" "$build/TDUMP.COM" "$dir/c/"

fail() { echo "e2e: $*" >&2; [ -f "$dir/log" ] && tail -5 "$dir/log" >&2; exit 1; }

# A free display number.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "${display:-}" ] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

cat > "$dir/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=fixed 20000
[autoexec]
mount c $dir/c
c:
echo ready> READY.TXT
CONF
HOME=$dir SDL_AUDIODRIVER=dummy dosbox -conf "$dir/dosbox.conf" >"$dir/log" 2>&1 &
dosbox_pid=$!

# Waits are bounded in seconds, not in tries: on a loaded machine each try
# (a screenshot, an X query) takes longer.
window=""
deadline=$((SECONDS + 60))
while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
  # SDL may make more than one window of that class; take the one that
  # accepts the focus.
  for w in $(xdotool search --class dosbox 2>/dev/null || true); do
    if xdotool windowfocus --sync "$w" 2>/dev/null; then window=$w; break; fi
  done
  [ -n "$window" ] || sleep 0.2
done
[ -n "$window" ] || fail "no DOSBox window"

shot() { import -window "$window" "$dir/shot.png" 2>/dev/null; }
# The editor's frame is shown: its top line (double, colour 7) at columns 32
# and 67 of row 8 has two lit scan lines with a dark one between them.
frame_shown() {
  shot
  local grey="srgb(170,170,170)" x a b c
  for x in 252 532; do
    read -r a b c < <(convert "$dir/shot.png" -format "%[pixel:p{$x,117}] %[pixel:p{$x,118}] %[pixel:p{$x,119}]\n" info:)
    [ "$a" = "$grey" ] && [ "$b" != "$grey" ] && [ "$c" = "$grey" ] || return 1
  done
}
wait_window() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    if frame_shown; then [ "$1" = open ] && { sleep 0.3; return 0; }
    else [ "$1" = closed ] && return 0; fi
    sleep 0.1
  done
  fail "the editor window never became $1"
}
wait_file() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do [ -s "$dir/c/$1" ] && return 0; sleep 0.1; done
  fail "no $1"
}
# Types a command line at the prompt and waits for the result file it writes.
command_line() {
  xdotool type --delay 40 "$1"
  "$xkeys" 36
}

# Xvfb's default map: Control_L 37, Shift_R 62, P 33, Alt_L 64, U 30,
# Right 114, Left 113, Up 111, Down 116, PgDn 117, Return 36, Escape 9.
HOTKEY=37+62+33

# The prompt is there once the start-up lines have run.
wait_file READY.TXT
sleep 0.5
command_line "KOVA.COM"
command_line "if errorlevel 1 echo first-refused>> R.TXT"
command_line "if not errorlevel 1 echo first-loaded>> R.TXT"
wait_file R.TXT
grep -q "first-loaded" "$dir/c/R.TXT" || fail "first start failed: $(cat "$dir/c/R.TXT")"

"$xkeys" $HOTKEY
wait_window open
# Colour 0: red up by 3; colour 1 (PgDn): green to 63 (Down, End).
"$xkeys" 114 114 114 117 116 115 36
wait_window closed

rm -f "$dir/c/R.TXT"
command_line "TDUMP.COM"
wait_file DUMP.TXT
grep -q "colour 0 palette 00 rgb 3 0 0" "$dir/c/DUMP.TXT" || fail "colour 0 not edited: $(head -2 "$dir/c/DUMP.TXT")"
grep -q "colour 1 palette 01 rgb 0 63 42" "$dir/c/DUMP.TXT" || fail "colour 1 not edited: $(sed -n 2p "$dir/c/DUMP.TXT")"
grep -q "colour 7 palette 07 rgb 42 42 42" "$dir/c/DUMP.TXT" || fail "colour 7 changed"
grep -q "KOVA loaded, press Ctrl-RightShift-P to activate." "$dir/c/DUMP.TXT" || fail "no start-up message on the screen"

command_line "KOVA.COM"
command_line "if errorlevel 1 echo second-refused>> R.TXT"
command_line "if not errorlevel 1 echo second-loaded>> R.TXT"
wait_file R.TXT
grep -q "second-refused" "$dir/c/R.TXT" || fail "second start not refused: $(cat "$dir/c/R.TXT")"

"$xkeys" $HOTKEY
wait_window open
"$xkeys" 64+30 30
wait_window closed

rm -f "$dir/c/R.TXT"
command_line "KOVA.COM"
command_line "if errorlevel 1 echo third-refused>> R.TXT"
command_line "if not errorlevel 1 echo third-loaded>> R.TXT"
wait_file R.TXT
grep -q "third-loaded" "$dir/c/R.TXT" || fail "no load after unloading: $(cat "$dir/c/R.TXT")"
echo "e2e: loaded, edited, refused a second copy, unloaded and loaded again"
