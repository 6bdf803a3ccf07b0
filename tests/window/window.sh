#!/bin/bash
# Edge cases of the SDL build in a real (virtual) window, under Xvfb.
#   window.sh MODE TAVRINO DATA_DIR
#   idle        the View dialog's CPU use over 10 s, reported (not a pass/fail figure)
#   displayloss the X server goes away (a dialog open; a picture waiting for its
#               key): the program ends with one line and status 1
#   waylandloss the same for a Wayland compositor (weston, nested in Xvfb)
#   sigterm     SIGTERM while a picture waits for its key, SIGINT with a dialog
#               open: the program ends as the right button ends it, status 0, silent
#   pointer     the host pointer over the window at start is moved to where the
#               program's pointer starts, (10, 10)
#   box         a start-up failure with no terminal shows its line in a message box
#               too, and "--message TEXT" (the menu launcher's) shows one
#   remap       the window unmapped and mapped again with a dialog open (and
#               the screen changing meanwhile: the caret blinks) shows the
#               screen as it is, not as it was
# Exit 77 (skipped) when Xvfb, xdotool, xwd, xwininfo, ImageMagick's convert or (for
# waylandloss) weston is missing.
set -u
mode=$1 tavrino=$2 data=$3
. "$(dirname "$(readlink -f "$0")")/xsession.sh"
xs_init "$data"
xs_xvfb_start

# make_picture: pic.bmp of ImageMagick's in the run folder, and in centre the
# colour that the screen shows for its centre pixel (six bits a component,
# widened again).
make_picture() {
    convert -size 200x100 gradient:red-blue -type Palette -colors 200 -compress none \
        BMP3:"$xs_run/pic.bmp" || xs_fail "convert made no picture"
    centre=
    local v
    for v in $(convert "$xs_run/pic.bmp" -depth 8 -format \
        '%[fx:int(255*p{100,50}.r)] %[fx:int(255*p{100,50}.g)] %[fx:int(255*p{100,50}.b)]' info:); do
        centre+=$(printf %02x $(((v >> 2) << 2 | (v >> 6))))
    done
}

# show_picture: View shows pic.bmp, which then waits for its key.
show_picture() {
    xs_keys 1
    xs_type pic.bmp
    xs_keys Return
    sleep 0.5
    kill -0 "$xs_prog" 2>/dev/null || xs_fail "the program ended: $(cat "$xs_run/console.txt")"
    xs_shot picture
    [ "$(xs_pixel picture 512 384)" = "$centre" ] ||
        xs_fail "no picture shown: $(xs_pixel picture 512 384) at the centre, expected $centre"
}

case $mode in
idle)
    xs_start "$tavrino"
    xs_keys 1
    kill -0 "$xs_prog" 2>/dev/null || xs_fail "the program ended: $(cat "$xs_run/console.txt")"
    echo "idle, View open: $(xs_idle 10)% of one core over 10 s"
    ;;
displayloss)
    make_picture
    for state in "Convert open" "picture waiting for its key"; do
        [ -n "$xs_xvfb" ] || xs_xvfb_start
        xs_start "$tavrino"
        if [ "$state" = "Convert open" ]; then xs_keys 2; else show_picture; fi
        kill "$xs_xvfb"
        wait "$xs_xvfb" 2>/dev/null
        xs_xvfb=
        xs_wait_end 10
        [ "$xs_status" != running ] || xs_fail "$state: still running 10 s after the display went away"
        out=$(cat "$xs_run/console.txt")
        [ "$xs_status" -eq 1 ] || xs_fail "$state: status $xs_status, expected 1; console: $out"
        if [ -z "$out" ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ]; then
            xs_fail "$state: not one line on the console: $out"
        fi
        echo "ok: $state: ended in $xs_took tenths of a second with status 1: $out"
    done
    ;;
waylandloss)
    xs_weston_start
    # A Wayland session only: no X display for the program.
    (cd "$xs_run" && exec env -u DISPLAY "$tavrino" >"$xs_run/console.txt" 2>&1) &
    xs_prog=$!
    sleep 2
    kill -0 "$xs_prog" 2>/dev/null || xs_fail "the program ended: $(cat "$xs_run/console.txt")"
    [ ! -s "$xs_run/console.txt" ] || xs_fail "printed: $(cat "$xs_run/console.txt")"
    kill "$xs_weston"
    wait "$xs_weston" 2>/dev/null
    xs_weston=
    xs_wait_end 10
    [ "$xs_status" != running ] || xs_fail "still running 10 s after the compositor went away"
    out=$(cat "$xs_run/console.txt")
    [ "$xs_status" -eq 1 ] || xs_fail "status $xs_status, expected 1; console: $out"
    if [ -z "$out" ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ]; then
        xs_fail "not one line on the console: $out"
    fi
    echo "ok: Wayland: ended in $xs_took tenths of a second with status 1: $out"
    ;;
sigterm)
    make_picture
    for sig in TERM INT; do
        [ -n "$xs_xvfb" ] || xs_xvfb_start
        xs_start "$tavrino"
        if [ $sig = TERM ]; then
            state="SIGTERM while a picture waits for its key"
            show_picture
        else
            state="SIGINT with Convert open"
            xs_keys 2
        fi
        kill -$sig "$xs_prog"
        xs_wait_end 10
        [ "$xs_status" != running ] || xs_fail "$state: still running 10 s later"
        [ "$xs_status" -eq 0 ] || xs_fail "$state: status $xs_status, expected 0: $(cat "$xs_run/console.txt")"
        [ ! -s "$xs_run/console.txt" ] || xs_fail "$state: printed $(cat "$xs_run/console.txt")"
        echo "ok: $state: status 0 in $xs_took tenths of a second"
    done
    ;;
pointer)
    xdotool mousemove 500 400
    xs_start "$tavrino"
    loc=$(xdotool getmouselocation --shell | grep -E '^[XY]=' | tr '\n' ' ')
    [ "$loc" = "X=10 Y=10 " ] || xs_fail "host pointer at $loc, the program's at 10, 10"
    # The program draws its pointer at (10, 10) and nowhere else: moving it
    # away changes the arrow's pixels there and none at (500, 400).
    xs_shot start
    xdotool mousemove 600 20
    sleep 0.5
    xs_shot moved
    for p in 11,11 12,14 11,20; do # inside the arrow
        x=${p%,*} y=${p#*,}
        [ "$(xs_pixel start "$x" "$y")" != "$(xs_pixel moved "$x" "$y")" ] ||
            xs_fail "no pointer drawn at $p"
    done
    for p in 501,401 502,404 501,410; do # where the host pointer was
        x=${p%,*} y=${p#*,}
        [ "$(xs_pixel start "$x" "$y")" = "$(xs_pixel moved "$x" "$y")" ] ||
            xs_fail "a pointer drawn at $p"
    done
    echo "ok: host pointer moved to the program's (10, 10), where the program draws it"
    ;;
box)
    # close_box STATE: waits for the small window titled Tavrino (not the
    # 1024 x 768 one), then Enter closes it.
    close_box() {
        local i w=
        for ((i = 0; i < 100; i++)); do
            # SDL names its box in UTF-8 only, which xdotool does not read.
            w=$(xwininfo -root -tree | awk '/"Tavrino"/ && $0 !~ / 1024x768\+/ { print $1; exit }')
            [ -n "$w" ] && break
            kill -0 "$xs_prog" 2>/dev/null || xs_fail "$1: ended with no box: $(cat "$xs_run/console.txt")"
            sleep 0.1
        done
        [ -n "$w" ] || xs_fail "$1: no message box"
        sleep 0.3
        xdotool windowfocus --sync "$w"
        xdotool key Return
    }
    mkdir "$xs_run/empty"
    (cd "$xs_run/empty" && exec "$tavrino" </dev/null >"$xs_run/console.txt" 2>&1) &
    xs_prog=$!
    close_box "START.HLP missing"
    xs_wait_end 10
    [ "$xs_status" = 1 ] || xs_fail "START.HLP missing: status $xs_status"
    [ "$(cat "$xs_run/console.txt")" = 'Sorry... I don'"'"'t see the file "START.HLP"' ] &&
        [ "$(tail -c1 "$xs_run/console.txt" | od -An -c | tr -d ' ')" = '\n' ] ||
        xs_fail "START.HLP missing: the console says $(od -c "$xs_run/console.txt")"
    echo "ok: a failed start with no terminal shows its line in a box, and on the console"
    ("$tavrino" --message "Tavrino cannot make its folder" </dev/null >"$xs_run/console.txt" 2>&1) &
    xs_prog=$!
    close_box "--message"
    xs_wait_end 10
    [ "$xs_status" = 0 ] || xs_fail "--message: status $xs_status: $(cat "$xs_run/console.txt")"
    echo "ok: --message shows its text in a box until it is closed"
    ;;
remap)
    xs_start "$tavrino"
    win=$(xdotool search --onlyvisible --name '^Tavrino$' | head -1)
    for dialog in "1 View" "2 Convert" "3 Help"; do
        key=${dialog%% *} name=${dialog#* }
        xs_keys "$key"
        kill -0 "$xs_prog" 2>/dev/null || xs_fail "the program ended: $(cat "$xs_run/console.txt")"
        xs_shot "$key.before"
        for round in 1 2 3; do
            xdotool windowunmap --sync "$win"
            sleep 0.7 # the caret blinks meanwhile
            xdotool windowmap --sync "$win"
            sleep 0.5
            xs_shot "$key.after$round"
            # The same screen, but for the caret of a name field (2 x 31 pixels).
            python3 - "$xs_run/$key.before.rgb" "$xs_run/$key.after$round.rgb" <<'PY' ||
import sys
a, b = (open(f, "rb").read() for f in sys.argv[1:3])
diff = [i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
xs = {p % 1024 for p in diff}
ys = {p // 1024 for p in diff}
if diff and (max(xs) - min(xs) >= 2 or max(ys) - min(ys) >= 31):
    print(len(diff), "pixels differ, in x", min(xs), "to", max(xs), "y", min(ys), "to", max(ys))
    sys.exit(1)
PY
                xs_fail "$name open: the window shows another screen after unmap and map ($round)"
        done
        echo "ok: $name open: the window shows the screen after being unmapped and mapped again"
        xs_keys Escape
    done
    ;;
*)
    xs_fail "unknown mode $mode"
    ;;
esac
