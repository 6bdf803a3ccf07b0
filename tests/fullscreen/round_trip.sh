#!/usr/bin/env bash
# round_trip.sh nowm|openbox TAVRINO DATA_DIR OUT
# On a 1920 x 1080 Xvfb screen, larger than the window: Alt+Enter covers the
# screen with the picture scaled, and a second Alt+Enter gives back the same
# window (place, size) and the same picture. Then the wheel
# over View's list steps it as the arrow keys do. Screenshots are left in OUT.
# Exit 77 (skipped) when a tool is missing.
set -u
wm=$1 tavrino=$2 data=$3 out=$4
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
[ "$wm" = nowm ] || command -v openbox >/dev/null || { echo "skipped: openbox is missing"; exit 77; }

rm -rf "$out"
mkdir -p "$out/run"
cp "$data"/start.pal "$data"/start.bgf "$data"/start.hlp "$out/run/"
for n in a b c d; do cp "$data/start.pal" "$out/run/$n.bmp"; done # names for the list
xvfb_pid= wm_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAIL ($wm): $*"
  exit 1
}

. "$(dirname "$(readlink -f "$0")")/../support/xvfb.sh"
xvfb_start 1920x1080x24 "$out/xvfb.log" || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
xvfb_pid=$XVFB_PID
if [ "$wm" != nowm ]; then
  # Its start-up command runs once it manages windows: a window mapped
  # earlier can be left unmanaged and unmapped.
  HOME=$out openbox --sm-disable --startup "touch $out/wm-ready" >"$out/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do [ -e "$out/wm-ready" ] && break; sleep 0.1; done
  [ -e "$out/wm-ready" ] || fail "$wm did not start: $(cat "$out/wm.log")"
fi

# Under LeakSanitizer, the system libraries' own caches are not findings.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../smoke" && pwd)/lsan.supp:print_suppressions=0"
cd "$out/run" || exit 1
"$tavrino" >"$out/console.txt" 2>&1 &
app_pid=$!
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tavrino$' | head -1)
[ -n "$win" ] || fail "no window: $(cat "$out/console.txt")"

# geometry: the window's place and size on the screen, "X Y W H".
geometry() {
  xdotool getwindowgeometry --shell "$win" | awk -F= '{v[$1] = $2} END {print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]}'
}
# settle NAME [CROP]: waits until two screenshots of the window 0.3 s apart
# agree (within CROP, where a blinking caret lies outside it), and leaves the
# last one as NAME.png.
settle() {
  local prev="" n crop=${2:-}
  for n in $(seq 30); do
    sleep 0.3
    # The screen cut to the window: reading the window itself fails while a
    # window manager is still taking it over.
    import -window root -crop "$(geometry | awk '{print $3 "x" $4 "+" $1 "+" $2}')" +repage \
      "$out/$1.png" 2>>"$out/import.log" || continue
    if [ -n "$prev" ] && agree "$out/$1.png" "$out/$1.prev.png" "$crop"; then
      rm -f "$out/$1.prev.png"
      return 0
    fi
    cp "$out/$1.png" "$out/$1.prev.png"
    prev=1
  done
  fail "the window's picture did not settle for $1"
}
# agree A B CROP: two screenshots are the same, within CROP if one is given.
agree() {
  if [ -n "$3" ]; then
    convert "$1" -crop "$3" +repage "$1.crop.png" && convert "$2" -crop "$3" +repage "$2.crop.png" &&
      compare -metric AE "$1.crop.png" "$2.crop.png" null: 2>/dev/null
  else
    compare -metric AE "$1" "$2" null: 2>/dev/null
  fi
}
same() { compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>/dev/null; }
# same_list A B: the same View list and scroll buttons in both (the name
# field's caret blinks meanwhile).
LIST=271x161+310+320
same_list() {
  convert "$out/$1.png" -crop $LIST +repage "$out/$1.list.png"
  convert "$out/$2.png" -crop $LIST +repage "$out/$2.list.png"
  same "$1.list" "$2.list"
}
# pixel NAME X Y: the colour of a pixel of a screenshot.
pixel() { convert "$out/$1.png" -format "%[pixel:p{$2,$3}]" info:; }

read -r x y w h <<<"$(geometry)"
[ "$w $h" = "1024 768" ] || fail "window is $w x $h at the start"
# The pointer over the screen fill, where it stays while the pictures are taken.
xdotool mousemove --window "$win" 1000 20
settle before
face=$(pixel before 72 705) # the View button's face

xdotool key --window "$win" alt+Return
for _ in $(seq 30); do [ "$(geometry)" = "0 0 1920 1080" ] && break; sleep 0.1; done
[ "$(geometry)" = "0 0 1920 1080" ] || fail "full screen is $(geometry)"
settle full
# The whole screen, given by the window manager or, with none, taken by the
# window itself; the picture is scaled by 1080 / 768 and centred, so the View
# button's face is there at its scaled place, and the bars beside are black.
[ "$(pixel full $((240 + 72 * 1080 / 768)) $((705 * 1080 / 768)))" = "$face" ] ||
  fail "no scaled View button in full screen"
[ "$(pixel full 100 540)" = "srgb(0,0,0)" ] || fail "no black bar left of the picture: $(pixel full 100 540)"

xdotool key --window "$win" alt+Return
for _ in $(seq 30); do [ "$(geometry)" = "$x $y $w $h" ] && break; sleep 0.1; done
[ "$(geometry)" = "$x $y $w $h" ] || fail "back from full screen the window is $(geometry), was $x $y $w $h"
settle after
same before after || fail "back from full screen the picture differs (see $out/before.png, after.png)"

# The wheel over View's list: two notches down, one up, against the arrow keys.
xdotool key --window "$win" 1
settle list0 $LIST
xdotool mousemove --window "$win" 425 400 click 5 click 5
sleep 0.6
xdotool mousemove --window "$win" 1000 20
settle wheel_down2 $LIST
same_list list0 wheel_down2 && fail "two notches down did not move the list"
xdotool key --window "$win" Up Up
settle keys_up2 $LIST
same_list keys_up2 list0 || fail "Up twice after two notches down is not the list's start"
xdotool key --window "$win" Down
settle keys_down1 $LIST
xdotool mousemove --window "$win" 565 400 click 4 # over the scroll buttons' column
sleep 0.4
xdotool mousemove --window "$win" 1000 20
settle wheel_up1 $LIST
same_list wheel_up1 list0 || fail "a notch up after Down is not the list's start"
xdotool key --window "$win" Down Down
settle keys_down2 $LIST
same_list keys_down2 wheel_down2 || fail "two notches down differ from Down twice"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$out/console.txt")"
xdotool click 3
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the right button did not end the program"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "status $status"
echo "ok ($wm): same window ($x $y $w $h) and picture after Alt+Enter twice; the wheel steps the list"
