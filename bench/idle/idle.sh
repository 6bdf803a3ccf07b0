#!/bin/bash
# CPU use of the SDL build in each idle state, in a real (virtual) window:
# user + system time from /proc over SECONDS (default 10) per state.
#   bench/idle/idle.sh TAVRINO DATA_DIR [SECONDS]
# Each state gets a fresh start of the program; the figures are percent of one core.
set -u
tavrino=$1 data=$2 secs=${3:-10}
# The program runs in a folder of its own: a path given relative to here
# would name nothing there. A bare name is looked up on PATH as it stands.
case $tavrino in */*) tavrino=$(readlink -f -- "$tavrino") ;; esac
data=$(readlink -f -- "$data")
. "$(dirname "$(readlink -f "$0")")/../../tests/window/xsession.sh"
xs_init "$data"
xs_xvfb_start
convert -size 200x100 gradient:red-blue -type Palette -colors 200 -compress none \
    BMP3:"$xs_run/pic.bmp" || xs_fail "convert made no picture"

# state NAME KEYS...: starts the program, brings it there, measures, ends it.
state() {
    local name=$1
    shift
    xs_start "$tavrino"
    local k
    for k in "$@"; do
        case $k in
        type:*) xs_type "${k#type:}" ;;
        *) xs_keys "$k" ;;
        esac
    done
    sleep 0.5
    kill -0 "$xs_prog" 2>/dev/null || xs_fail "$name: the program ended"
    printf '%-24s %5s%%\n' "$name" "$(xs_idle "$secs")"
    kill "$xs_prog"
    xs_wait_end 5
}

state "title screen"
state "View open" 1
state "Convert open" 2
state "Help open" 3
state "About open" 4
state "Exit box" 5
state "error box" 1 type:nofile.bmp Return
state "picture waiting for key" 1 type:pic.bmp Return
