#!/usr/bin/env bash
# files.sh DESKTOP PACKAGING_DIR: the desktop entry passes desktop-file-validate,
# the AppStream file passes appstreamcli validate (pedantic too), and the man
# pages format without a warning.
set -u
desktop=$1 pkg=$2
fail=0
for tool in desktop-file-validate appstreamcli man; do
    command -v $tool >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
out=$(desktop-file-validate "$desktop" 2>&1) || { echo "FAIL: desktop-file-validate: $out"; fail=1; }
[ -z "$out" ] || { echo "FAIL: desktop-file-validate said: $out"; fail=1; }
grep -qx 'Exec=/.*/libexec/tavrino/tavrino-home' "$desktop" || { echo "FAIL: Exec is not the launcher"; fail=1; }
grep -qx 'Icon=tavrino' "$desktop" || { echo "FAIL: Icon"; fail=1; }
meta=$pkg/org.tavrino.tavrino.metainfo.xml
out=$(appstreamcli validate --no-net --pedantic "$meta" 2>&1) || { echo "FAIL: appstreamcli: $out"; fail=1; }
echo "$out" | grep -q '^[EWIP]:' && { echo "FAIL: appstreamcli found: $out"; fail=1; }
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$meta" ||
    { echo "FAIL: the metainfo does not launch $(basename "$desktop")"; fail=1; }
for page in tavrino.6 tavrino-convert.1; do
    warn=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$pkg/$page" 2>&1 >/dev/null)
    [ -z "$warn" ] || { echo "FAIL: man $page: $warn"; fail=1; }
done
[ $fail -eq 0 ] && echo "ok: desktop entry, metainfo and man pages"
exit $fail
