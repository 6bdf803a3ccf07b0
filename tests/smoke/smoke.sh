#!/bin/bash
# Real-window checks of the SDL build.
#   smoke.sh window TAVRINO DATA_DIR   title screen under Xvfb, then a right click ends it
#   smoke.sh nodisplay TAVRINO         no display at all: one clear line, status 1
# Exit 77 (skipped) when Xvfb or xdotool is missing.
set -u
mode=$1 tavrino=$2 data=${3:-}
SKIP=77

run=$(mktemp -d)
xvfb_pid=
prog_pid=
cleanup() {
    [ -n "$prog_pid" ] && kill "$prog_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$run"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

if [ "$mode" = nodisplay ]; then
    cd "$run" || exit 1
    start=$SECONDS
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$tavrino" 2>&1)
    status=$?
    [ $status -eq 1 ] || fail "status $status, expected 1"
    [ "$out" = "Tavrino needs a graphical display (X11 or Wayland); none could be opened." ] ||
        fail "console said: $out"
    [ $((SECONDS - start)) -le 3 ] || fail "took $((SECONDS - start)) s"
    echo "ok: $out"
    exit 0
fi

for tool in Xvfb xdotool xwd convert; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit $SKIP; }
done

# The resource files: the real ones when they exist, else small valid stand-ins.
for f in start.pal start.bgf start.hlp; do
    [ -f "$data/$f" ] && cp "$data/$f" "$run/"
done
if [ ! -f "$run/start.pal" ]; then # colour i = (i, 255 - i, 128), 8-bit blue, green, red
    for ((i = 0; i < 256; i++)); do
        printf "\\$(printf %03o 128)\\$(printf %03o $((255 - i)))\\$(printf %03o $i)"
    done >"$run/start.pal"
fi
[ -f "$run/start.bgf" ] || head -c $((20 * 28204)) /dev/zero >"$run/start.bgf"
[ -f "$run/start.hlp" ] || printf 'Tavrino\r\n' >"$run/start.hlp"

. "$(dirname "$(readlink -f "$0")")/../support/xvfb.sh"
xvfb_start 1024x768x24 "$run/xvfb.log" || fail "Xvfb did not start: $(cat "$run/xvfb.log")"
xvfb_pid=$XVFB_PID

# Under LeakSanitizer, the system libraries' own caches are not findings.
export LSAN_OPTIONS="suppressions=$(dirname "$(readlink -f "$0")")/lsan.supp:print_suppressions=0"
cd "$run" || exit 1
"$tavrino" >"$run/console.txt" 2>&1 &
prog_pid=$!
timeout 10 xdotool search --sync --name '^Tavrino$' >/dev/null || fail "no window: $(cat "$run/console.txt")"

# pixel X Y: the colour at (X, Y) of the last screenshot, as hex RGB.
pixel() { od -An -tx1 -j $((($2 * 1024 + $1) * 3)) -N3 "$run/shot.rgb" | tr -d ' \n'; }

# The menu bar: five 130 x 30 buttons at y 700..730, faces of one colour that
# differs from the screen fill above them. Wait for the first frames to land.
lefts="67 257 447 637 827"
ok=0
for ((try = 0; try < 50 && ok == 0; try++)); do
    sleep 0.2
    xwd -root -silent | convert xwd:- -depth 8 rgb:"$run/shot.rgb" 2>/dev/null || continue
    fill=$(pixel 500 690)
    face=$(pixel 72 705)
    ok=1
    [ "$face" != "$fill" ] || ok=0
    for l in $lefts; do
        for p in "$((l + 5)) 705" "$((l + 125)) 705" "$((l + 5)) 725" "$((l + 125)) 725"; do
            [ "$(pixel $p)" = "$face" ] || ok=0
        done
        [ "$(pixel $((l + 65)) 690)" = "$fill" ] || ok=0
    done
done
[ $ok -eq 1 ] || fail "no menu bar on the screen (fill $fill, face $face)"
kill -0 $prog_pid 2>/dev/null || fail "the program ended by itself"

# The right button ends the program, with status 0.
xdotool mousemove 512 384 click 3
for ((i = 0; i < 50; i++)); do
    kill -0 $prog_pid 2>/dev/null || break
    sleep 0.1
done
kill -0 $prog_pid 2>/dev/null && fail "still running 5 s after the right click"
wait $prog_pid
status=$?
prog_pid=
[ $status -eq 0 ] || fail "status $status after the right click: $(cat "$run/console.txt")"
echo "ok: menu bar shown (face $face, fill $fill), right click ended with 0"
