#!/usr/bin/env bash
# install.sh MODE SOURCE SCRATCH [PROGRAM]: an installed build under
# SCRATCH/prefix, configured and installed without root.
#   build               configure, build and install it; check the file list
#   fallback REPLAY     its program reads the installed resources when the
#                       folder has none, a folder's own copies win, and the
#                       source tree's build REPLAY still stops with status 1
#   window TAVRINO      the installed SDL program starts in an empty folder
#                       under Xvfb; the source tree's TAVRINO does not
#   launcher            the menu launcher: ~/Tavrino made once, samples in,
#                       nothing overwritten, the program started there
set -u
mode=$1 src=$2 scratch=$3 prog=${4:-}
prefix=$scratch/prefix build=$scratch/build
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$(readlink -f "$0")")/../support/xvfb.sh"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$mode" = build ]; then
    rm -rf "$scratch"
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DTAVRINO_INSTALL_BUILD=ON -DTAVRINO_TESTS=OFF -DTAVRINO_BENCH=OFF >"$scratch.log" 2>&1 ||
        fail "configure: $(tail -5 "$scratch.log")"
    cmake --build "$build" -j "$(nproc)" >>"$scratch.log" 2>&1 || fail "build: $(tail -20 "$scratch.log")"
    cmake --install "$build" >>"$scratch.log" 2>&1 || fail "install: $(tail -5 "$scratch.log")"
    (cd "$prefix" && find . -type f | sort) >"$work/got"
    sed -n 's|^/usr/|./|p' "$(dirname "$0")/deb-files.txt" | sed 's|\.gz$||' |
        grep -v '^./share/doc/' | sort >"$work/want"
    diff "$work/want" "$work/got" || fail "the installed files differ from the package's list"
    grep -qxF "data='$prefix/share/tavrino'" "$prefix/libexec/tavrino/tavrino-home" ||
        fail "the launcher does not name the installed data folder"
    # The batch tool finds its installed translations.
    said=$(cd "$work" && LC_ALL=C.UTF-8 LANGUAGE=ru "$prefix/bin/tavrino-convert" a.bmp b.bmp 2>&1)
    [ "$said" = "tavrino-convert: a.bmp (BACKGROUND): такого файла нет, или это не обычный файл, доступный для чтения" ] ||
        fail "the installed tavrino-convert said: $said"
    # It hands a PNG and the fine mode to the full tool in the helper folder.
    (cd "$work" && convert -size 128x16 plasma:fractal bg.png && convert -size 64x16 gradient: d.png) ||
        fail "ImageMagick could not make the PNG files"
    (cd "$work" && "$prefix/bin/tavrino-convert" bg.png d.png && [ -s stereo.bmp ]) ||
        fail "the installed tavrino-convert did not convert PNG files"
    (cd "$work" && "$prefix/bin/tavrino-convert" --fine bg.png d.png && [ -s stereo.png ]) ||
        fail "the installed tavrino-convert did not run the fine mode"
    echo "ok: installed under $prefix"
    exit 0
fi

data=$prefix/share/tavrino
[ -x "$prefix/bin/tavrino" ] || fail "nothing installed under $prefix"

# Xvfb on a free display, or exit 77 when it is missing.
start_x() {
    for tool in Xvfb xdotool xwininfo; do
        command -v $tool >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
    done
    xvfb_start 1024x768x24 "$work/xvfb.log" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    pids+=("$XVFB_PID")
}

# in_window DIR PROGRAM: starts PROGRAM in DIR, waits for its window, checks
# that it runs in DIR (a launcher execs the program), then the right button
# ends it with status 0 and no message.
in_window() {
    local dir=$1 p=$2
    (cd "$dir" && exec "$p" >"$work/console.txt" 2>&1) &
    local pid=$!
    pids+=($pid)
    timeout 10 xdotool search --sync --onlyvisible --name '^Tavrino$' >/dev/null ||
        fail "no window from $p: $(cat "$work/console.txt")"
    local cwd
    cwd=$(readlink "/proc/$pid/cwd")
    sleep 0.5
    xdotool mousemove 500 20 click 3
    wait "$pid"
    local status=$?
    [ $status -eq 0 ] || fail "$p: status $status: $(cat "$work/console.txt")"
    [ ! -s "$work/console.txt" ] || fail "$p said: $(cat "$work/console.txt")"
    RAN_IN=$cwd
}

# close_box PID: waits for the message box (titled Tavrino, not 1024 x 768)
# that a failed start shows when no terminal is attached, and closes it.
close_box() {
    local w= _
    for _ in $(seq 100); do
        # SDL names its box in UTF-8 only, which xdotool does not read.
        w=$(xwininfo -root -tree | awk '/"Tavrino"/ && $0 !~ / 1024x768\+/ { print $1; exit }')
        [ -n "$w" ] && break
        kill -0 "$1" 2>/dev/null || return
        sleep 0.1
    done
    [ -n "$w" ] || fail "no message box"
    xdotool windowfocus --sync "$w" key Return
}

case $mode in
fallback)
    replay=$prog
    installed_replay=$build/shell/tavrino-replay
    script=$'pass 3\nsnap title.bmp\n'
    # Reference: the source tree's program with the resource files in its folder.
    mkdir "$work/ref" "$work/own" "$work/empty" "$work/src"
    cp "$data"/start.* "$work/ref/"
    (cd "$work/ref" && printf '%s' "$script" >s.txt && "$replay" s.txt >out.txt 2>&1) || fail "reference run"
    # The installed build in an empty folder shows the same screen.
    (cd "$work/empty" && printf '%s' "$script" >s.txt && "$installed_replay" s.txt >out.txt 2>&1) ||
        fail "installed build in an empty folder: $(cat "$work/empty/out.txt")"
    [ ! -s "$work/empty/out.txt" ] || fail "it said: $(cat "$work/empty/out.txt")"
    cmp -s "$work/ref/title.bmp" "$work/empty/title.bmp" || fail "the title screen differs"
    # A folder's own palette and title picture win over the installed ones
    # (the title in capitals, as an 8.3 name may be spelled).
    head -c 768 /dev/urandom >"$work/own/start.pal"
    head -c $((20 * 28204)) /dev/urandom >"$work/own/START.BGF"
    cp "$work/own/start.pal" "$work/own/START.BGF" "$data/start.hlp" "$work/ref/"
    rm "$work/ref/start.bgf"
    (cd "$work/ref" && "$replay" s.txt >out.txt 2>&1) || fail "reference run with own files"
    (cd "$work/own" && printf '%s' "$script" >s.txt && "$installed_replay" s.txt >out.txt 2>&1) ||
        fail "installed build with own files: $(cat "$work/own/out.txt")"
    cmp -s "$work/ref/title.bmp" "$work/own/title.bmp" || fail "the folder's own files did not win"
    cmp -s "$work/empty/title.bmp" "$work/own/title.bmp" && fail "the installed files were used"
    # The source tree's build keeps stopping at the first missing file.
    (cd "$work/src" && printf '%s' "$script" >s.txt && "$replay" s.txt >out.txt 2>&1)
    status=$?
    [ $status -eq 1 ] || fail "source build in an empty folder: status $status"
    [ "$(cat "$work/src/out.txt")" = 'Sorry... I don'"'"'t see the file "START.HLP"' ] ||
        fail "source build said: $(cat "$work/src/out.txt")"
    [ ! -e "$work/src/title.bmp" ] || fail "source build drew the title"
    echo "ok: installed resources used, own copies win, the source build stops"
    ;;
window)
    start_x
    # Under LeakSanitizer, the system libraries' own caches are not findings.
    export LSAN_OPTIONS="suppressions=$src/tests/smoke/lsan.supp:print_suppressions=0"
    mkdir "$work/empty" "$work/src"
    in_window "$work/empty" "$prefix/bin/tavrino"
    [ "$(ls -A "$work/empty")" = "" ] || fail "the installed program left files: $(ls -A "$work/empty")"
    # No terminal is attached, so the failure is shown in a box as well.
    (cd "$work/src" && exec timeout 10 "$prog" </dev/null >out.txt 2>&1) &
    pid=$!
    pids+=($pid)
    close_box $pid
    wait $pid
    status=$?
    [ $status -eq 1 ] || fail "the source build in an empty folder: status $status"
    [ "$(cat "$work/src/out.txt")" = 'Sorry... I don'"'"'t see the file "START.HLP"' ] ||
        fail "the source build said: $(cat "$work/src/out.txt")"
    echo "ok: the installed program runs in an empty folder, the source build stops"
    ;;
launcher)
    launcher=$prefix/libexec/tavrino/tavrino-home
    export HOME=$work/home
    mkdir "$HOME"
    samples=$(cd "$data" && ls *.bmp)
    [ -n "$samples" ] || fail "no samples installed"
    start_x
    in_window "$HOME" "$launcher"
    [ "$RAN_IN" = "$HOME/Tavrino" ] || fail "the program ran in $RAN_IN"
    [ "$(cd "$HOME/Tavrino" && ls)" = "$samples" ] || fail "first start: $(ls "$HOME/Tavrino")"
    for f in $samples; do cmp -s "$data/$f" "$HOME/Tavrino/$f" || fail "$f differs"; done
    # The user's changes stay: an edited sample, a deleted one, a file of
    # their own; no display this time, so the program stops at once.
    first=${samples%%$'\n'*}
    echo edited >"$HOME/Tavrino/$first"
    second=$(echo "$samples" | sed -n 2p)
    rm "$HOME/Tavrino/$second"
    echo mine >"$HOME/Tavrino/mine.bmp"
    (unset DISPLAY; cd / && "$launcher" >/dev/null 2>&1)
    [ "$(cat "$HOME/Tavrino/$first")" = edited ] || fail "an edited sample was overwritten"
    [ ! -e "$HOME/Tavrino/$second" ] || fail "a deleted sample came back"
    [ "$(cat "$HOME/Tavrino/mine.bmp")" = mine ] || fail "the user's file changed"
    # A ~/Tavrino the user made stays as it is.
    export HOME=$work/home2
    mkdir -p "$HOME/Tavrino"
    (unset DISPLAY; "$launcher" >/dev/null 2>&1)
    [ -z "$(ls -A "$HOME/Tavrino")" ] || fail "files put into the user's own ~/Tavrino"
    echo "ok: ~/Tavrino made with the samples on the first start, nothing overwritten"
    ;;
*) fail "unknown mode $mode" ;;
esac
exit 0
