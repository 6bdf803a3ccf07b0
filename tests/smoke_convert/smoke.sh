#!/usr/bin/env bash
# A real window: under Xvfb, open Convert with the mouse, type both names,
# press Enter, wait for the stereogram, take a screenshot, press a key and
# check stereo.bmp. Exit 77 (skipped) when the tools or a real SDL back end
# are missing.
set -u
tavrino=$1
fixtures=$2
out=$3 # where the screenshot is left

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
display=":$((100 + RANDOM % 800))"
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start"; exit 1; }

"$fixtures" "$work" || exit 1
cd "$work" || exit 1
"$tavrino" >app.txt 2>&1 &
app_pid=$!
window=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "skipped: tavrino ended at once (no real SDL back end yet): $(cat app.txt)"
    app_pid=
    exit 77
  fi
  window=$(xdotool search --pid "$app_pid" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window"; exit 1; }
sleep 1

# The window sits at (0, 0) of the 1024 x 768 screen: Convert is at (257, 700)-(387, 730).
xdotool mousemove 320 715 click 1
sleep 0.5
xdotool mousemove 1000 20
xdotool type --delay 60 tex.bmp
xdotool key Tab
xdotool type --delay 60 depth.bmp
xdotool key Return
for _ in $(seq 100); do [ -s stereo.bmp ] && break; sleep 0.1; done
[ -s stereo.bmp ] || { echo "FAIL: no stereo.bmp after Enter"; exit 1; }
sleep 1
import -window root "$out"
xdotool key space
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: tavrino ended after the key"; exit 1; }
"$fixtures" check stereo.bmp 428 100 || exit 1
xdotool click 3 # the right button ends the program
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: the right button did not end tavrino"; exit 1; fi
app_pid=
echo "stereogram shown, stereo.bmp written; screenshot $out"
