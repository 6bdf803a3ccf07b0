#!/usr/bin/env bash
# launcher.sh TEMPLATE: the menu launcher (packaging/tavrino-home.in, filled
# in here with a stand-in program and sample folder) never fails in silence:
# each way ~/Tavrino cannot be made or entered is said on standard error and
# in a message box (a stand-in zenity, or the program's own box when no
# dialog tool is installed); with a usable home the program starts there.
# Cases that need a user other than root run as nobody when run as root.
set -u
template=$1
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

mkdir "$work/samples" "$work/bin" "$work/bare" "$work/log"
printf 'BMa' >"$work/samples/a.bmp"
printf 'BMb' >"$work/samples/b.bmp"
# The program and zenity stand-ins write down how they were run.
cat >"$work/prog" <<EOF
#!/bin/sh
printf '%s|%s\n' "\$(pwd)" "\$*" >>"$work/log/prog.log"
EOF
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/log/zenity.log"
EOF
chmod 755 "$work/prog" "$work/bin/zenity"
sed -e "s|@TAVRINO_DATA_DIR@|$work/samples|" -e "s|@TAVRINO_BIN@|$work/prog|" "$template" \
    >"$work/launcher"
chmod 755 "$work/launcher"
# A PATH with the tools the launcher needs and no dialog tool at all.
for t in sh sed mkdir cp readlink cat; do ln -s "$(command -v $t)" "$work/bare/$t"; done
chmod -R a+rX "$work"
chmod 1777 "$work/log" # the stand-ins write here, whoever runs them

as_other=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "skipped: setpriv is missing"; exit 77; }
    as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# run HOME PATH DISPLAY [other]: the launcher with that environment (HOME
# "unset" for none), as nobody when the fourth argument says so and the
# tests run as root; its status, stderr and the logs are left in the work folder.
run() {
    rm -f "$work/log/prog.log" "$work/log/zenity.log" "$work/log/err.txt"
    local env=(env -i "PATH=$2")
    [ "$1" = unset ] || env+=("HOME=$1")
    [ -z "$3" ] || env+=("DISPLAY=$3")
    local who=()
    [ "${4:-}" = other ] && who=("${as_other[@]}")
    (cd / && "${who[@]}" "${env[@]}" "$work/launcher" 2>"$work/log/err.txt")
    status=$?
}
# expect_told TEXT: status 1, TEXT on stderr and in the box, the program not run.
expect_told() {
    [ "$status" = 1 ] || fail "$case: status $status"
    grep -q '^tavrino: Tavrino ' "$work/log/err.txt" && grep -qF -- "$1" "$work/log/err.txt" ||
        fail "$case: said $(cat "$work/log/err.txt")"
    grep -q -- '--error --title=Tavrino --no-markup --text=Tavrino ' "$work/log/zenity.log" 2>/dev/null &&
        grep -qF -- "$1" "$work/log/zenity.log" ||
        fail "$case: no box saying it: $(cat "$work/log/zenity.log" 2>/dev/null)"
    [ ! -e "$work/log/prog.log" ] || fail "$case: the program ran: $(cat "$work/log/prog.log")"
}
path=$work/bin:$work/bare

case="no HOME"
run unset "$path" :9
expect_told "HOME is not set"

case="HOME beginning with -"
run -x "$path" :9
expect_told 'HOME is "-x", not a full path beginning with /'

case="~/Tavrino a file"
mkdir "$work/h1" && touch "$work/h1/Tavrino"
run "$work/h1" "$path" :9
expect_told "$work/h1/Tavrino is a file, not a folder"

case="~/Tavrino a dangling link"
mkdir "$work/h2" && ln -s "$work/h2/gone" "$work/h2/Tavrino"
run "$work/h2" "$path" :9
expect_told "$work/h2/Tavrino is a link to $work/h2/gone, which does not exist"

case="HOME read-only"
mkdir "$work/h3" && chmod 555 "$work/h3"
run "$work/h3" "$path" :9 other
expect_told "Tavrino cannot make its folder $work/h3/Tavrino: Permission denied."

case="~/Tavrino closed"
mkdir -p "$work/h4/Tavrino" && chmod 700 "$work/h4/Tavrino"
[ "$(id -u)" = 0 ] || chmod 000 "$work/h4/Tavrino" # the owner's own, when not root
run "$work/h4" "$path" :9 other
expect_told "Tavrino cannot open its folder $work/h4/Tavrino: Permission denied."

case="no dialog tool: the program's own box"
run unset "$work/bare" :9
[ "$status" = 1 ] || fail "$case: status $status"
[ "$(cat "$work/log/prog.log")" = "/|--message Tavrino cannot start: HOME is not set, so there is no home folder to keep its pictures in." ] ||
    fail "$case: the program was run as $(cat "$work/log/prog.log")"

case="no display: the console only"
run unset "$path" ""
[ "$status" = 1 ] || fail "$case: status $status"
grep -qF "tavrino: Tavrino cannot start: HOME is not set" "$work/log/err.txt" || fail "$case: said $(cat "$work/log/err.txt")"
[ ! -e "$work/log/zenity.log" ] && [ ! -e "$work/log/prog.log" ] || fail "$case: a box was tried"

case="a usable home"
mkdir "$work/h5"
run "$work/h5" "$path" :9
[ "$status" = 0 ] || fail "$case: status $status: $(cat "$work/log/err.txt")"
[ "$(cat "$work/log/prog.log")" = "$work/h5/Tavrino|" ] || fail "$case: ran as $(cat "$work/log/prog.log")"
[ "$(cd "$work/h5/Tavrino" && echo *)" = "a.bmp b.bmp" ] || fail "$case: samples $(ls "$work/h5/Tavrino")"
[ ! -s "$work/log/err.txt" ] && [ ! -e "$work/log/zenity.log" ] || fail "$case: said something"

echo "ok: every way the launcher cannot start is told on stderr and in a box; a usable home starts the program"
