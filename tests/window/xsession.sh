# shellcheck shell=bash
# Shared by the real-window scripts: a private Xvfb, the program in a run
# folder of its own, key strokes and CPU readings. Source it; call
# xs_init DATA_DIR first. Everything started here is ended by xs_cleanup.
xs_run='' xs_xvfb='' xs_weston='' xs_prog=''
xs_status='' xs_took='' # set by xs_wait_end

xs_cleanup() {
    if [ -n "$xs_prog" ]; then # a program that would not end is a finding, not a leftover
        kill "$xs_prog" 2>/dev/null
        sleep 0.2
        kill -9 "$xs_prog" 2>/dev/null
    fi
    [ -n "$xs_weston" ] && kill "$xs_weston" 2>/dev/null && wait "$xs_weston" 2>/dev/null
    [ -n "$xs_xvfb" ] && kill "$xs_xvfb" 2>/dev/null && wait "$xs_xvfb" 2>/dev/null
    [ -n "$xs_run" ] && rm -rf "$xs_run"
    xs_prog='' xs_xvfb='' xs_weston=''
}

xs_fail() {
    echo "FAIL: $*"
    exit 1
}

# xs_init DATA_DIR: the run folder with the resource files; 77 when a tool is missing.
xs_init() {
    local tool f
    for tool in Xvfb xdotool xwd xwininfo convert; do
        command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    xs_run=$(mktemp -d)
    trap xs_cleanup EXIT
    # Under LeakSanitizer, the system libraries' own caches are not findings.
    local here
    here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
    export LSAN_OPTIONS="suppressions=$here/../smoke/lsan.supp:print_suppressions=0"
    for f in start.pal start.bgf start.hlp; do
        cp "$1/$f" "$xs_run/" || xs_fail "no $f in $1"
    done
}

. "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../support/xvfb.sh"

# xs_xvfb_start: a server of its own (tests/support/xvfb.sh).
xs_xvfb_start() {
    xvfb_start 1024x768x24 "$xs_run/xvfb.log" || xs_fail "Xvfb did not start: $(cat "$xs_run/xvfb.log")"
    xs_xvfb=$XVFB_PID
}

# xs_weston_start: a Wayland compositor (weston) in a window of the X server,
# its socket in WAYLAND_DISPLAY; 77 when weston is missing.
xs_weston_start() {
    command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
    export XDG_RUNTIME_DIR=$xs_run/xdg
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=x11-backend.so --socket=tavrino-wl --width=1024 --height=768 \
        --idle-time=0 >"$xs_run/weston.log" 2>&1 &
    xs_weston=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -S "$XDG_RUNTIME_DIR/tavrino-wl" ] && break
        kill -0 $xs_weston 2>/dev/null || break
        sleep 0.1
    done
    [ -S "$XDG_RUNTIME_DIR/tavrino-wl" ] || xs_fail "weston did not start: $(cat "$xs_run/weston.log")"
    export WAYLAND_DISPLAY=tavrino-wl
}

# xs_start TAVRINO: the program in the run folder, its window mapped.
xs_start() {
    (cd "$xs_run" && exec "$1" >"$xs_run/console.txt" 2>&1) &
    xs_prog=$!
    timeout 10 xdotool search --sync --onlyvisible --name '^Tavrino$' >/dev/null ||
        xs_fail "no window: $(cat "$xs_run/console.txt")"
    sleep 0.5 # the first frames
}

# xs_keys KEY...: key strokes to the window, with the pointer parked on the
# screen fill so that it draws nothing over what is measured.
xs_keys() {
    xdotool mousemove 1010 20
    local k
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.3
    done
}

# xs_type TEXT: typed text, as a keyboard layout delivers it.
xs_type() {
    xdotool type --delay 60 "$1"
    sleep 0.3
}

# xs_shot NAME: a screenshot of the whole screen as raw RGB, NAME.rgb in the run folder.
xs_shot() {
    xwd -root -silent | convert xwd:- -depth 8 rgb:"$xs_run/$1.rgb" || xs_fail "no screenshot"
}

# xs_pixel NAME X Y: the colour at (X, Y) of a screenshot, as hex RGB.
xs_pixel() {
    od -An -tx1 -j $((($3 * 1024 + $2) * 3)) -N3 "$xs_run/$1.rgb" | tr -d ' \n'
}

# xs_ticks: user + system clock ticks the program has used.
xs_ticks() {
    awk '{ print $14 + $15 }' "/proc/$xs_prog/stat"
}

# xs_idle SECONDS: the program's CPU use over that time, in percent of one core.
xs_idle() {
    local t0 t1 hz
    hz=$(getconf CLK_TCK)
    t0=$(xs_ticks)
    sleep "$1"
    t1=$(xs_ticks)
    awk -v d=$((t1 - t0)) -v s="$1" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}

# xs_wait_end SECONDS: waits up to that long for the program to end; sets
# xs_status to its exit status, or to "running" when it is still there, and
# xs_took to the tenths of a second it took.
xs_wait_end() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do
        kill -0 "$xs_prog" 2>/dev/null || break
        sleep 0.1
    done
    xs_took=$i
    if kill -0 "$xs_prog" 2>/dev/null; then
        xs_status=running
        return
    fi
    wait "$xs_prog"
    xs_status=$?
    xs_prog=
}
