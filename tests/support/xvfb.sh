# Sourced by the tests that run the program under Xvfb.
# xvfb_start SCREEN LOG: a server of its own (SCREEN as Xvfb's -screen takes
# it, e.g. 1024x768x24), its complaints in LOG; sets DISPLAY and XVFB_PID,
# or fails. Servers started at once with -displayfd were seen to lose their
# numbers to each other: each server here tries a number at random, and a
# number another server holds ends ours at once, so another is tried.
# -noreset keeps the pointer where xdotool left it between two calls.
xvfb_start() {
    local screen=$1 log=$2 n i k
    for ((i = 0; i < 20; i++)); do
        n=$((200 + RANDOM % 700))
        Xvfb ":$n" -screen 0 "$screen" -noreset -nolisten tcp 2>"$log" &
        XVFB_PID=$!
        for ((k = 0; k < 50; k++)); do
            kill -0 "$XVFB_PID" 2>/dev/null || break
            DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 0.2
        if kill -0 "$XVFB_PID" 2>/dev/null && DISPLAY=:$n xdotool getdisplaygeometry >/dev/null 2>&1; then
            export DISPLAY=:$n
            unset WAYLAND_DISPLAY SDL_VIDEODRIVER
            return 0
        fi
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    done
    XVFB_PID=
    return 1
}
