#!/usr/bin/env bash
# deb.sh SOURCE OUT: builds the package as make deb does (into OUT), then
# checks its file list, its fields, that its Depends came from shlibdeps,
# and that lintian finds no error (packaging/deb.sh fails on one).
set -u
src=$1 out=$2
fail() { echo "FAIL: $*"; exit 1; }
for tool in dpkg-buildpackage dh fakeroot lintian objdump; do
    command -v $tool >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
rm -rf "$out"
bash "$src/packaging/deb.sh" "$out" >"$out.log" 2>&1 || fail "make deb: $(tail -30 "$out.log")"
debs=("$out"/tavrino_2.5-*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single tavrino_2.5-N_amd64.deb in $out"
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' | sort >"$out/files.txt"
grep -v '^#' "$(dirname "$0")/deb-files.txt" | sort | diff - "$out/files.txt" ||
    fail "the package's files differ from tests/packaging/deb-files.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $1 !~ /^-rw-r--r--$/ && $1 !~ /^-rwxr-xr-x$/' | grep . &&
    fail "files with unusual modes"
dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep . && fail "files not owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavrino ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# Every shared library the programs need comes with its package.
for bin in usr/bin/tavrino usr/bin/tavrino-convert usr/libexec/tavrino/tavrino-convert-full \
  usr/libexec/tavrino/tavrino-convert-film usr/libexec/tavrino/tavrino-convert-scene; do
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$bin" >"$out/bin"
    for lib in $(objdump -p "$out/bin" | awk '$1 == "NEEDED" {print $2}'); do
        pkg=$(dpkg -S "$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')" 2>/dev/null |
              sed -n '1s/:.*//p')
        [ -n "$pkg" ] || pkg=$(dpkg -S "*/$lib" 2>/dev/null | sed -n '1s/:.*//p')
        [ -n "$pkg" ] || fail "no package holds $lib"
        echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qxF "${pkg%:*}" || fail "$bin needs $lib ($pkg), Depends: $depends"
    done
done
echo "$depends" | grep -q 'libsdl2' || fail "Depends lacks SDL: $depends"

# lintian: no errors (deb.sh has failed on one); the warnings are listed.
lintian --fail-on error "$deb" >"$out/lintian.txt" 2>&1 || fail "lintian: $(cat "$out/lintian.txt")"
echo "ok: $(basename "$deb"), Depends: $depends"
grep '^[WE]:' "$out/lintian.txt" || true
