#!/usr/bin/env bash
# deb.sh OUTDIR: builds the Debian package from the working tree into OUTDIR
# (a copy of the tracked and new files with packaging/debian as its debian/),
# then runs lintian on it; fails on lintian errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n '1s/^tavrino (\([^)]*\)).*/\1/p' "$top/packaging/debian/changelog")
src="$out/tavrino-${version%-*}"

rm -rf "$src"
mkdir -p "$src"
# An OUTDIR inside the tree is not part of the copy.
skip=//none
[[ $out == "$top"/* ]] && skip=${out#"$top"/}
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$top" && git ls-files -z --cached --others --exclude-standard |
        grep -zv "^$skip/" |
        xargs -0 -I{} sh -c '[ -e "$1" ] && cp --parents -P -- "$1" "$2" || true' sh {} "$src")
else # an unpacked tree: everything but the build and run folders
    tar -C "$top" --exclude='./build*' --exclude=./run --exclude=./.git --exclude="./$skip" \
        -cf - . | tar -C "$src" -xf -
fi
rm -rf "$src/debian"
cp -r "$top/packaging/debian" "$src/debian"

(cd "$src" && dpkg-buildpackage -b -us -uc -j"${JOBS:-$(nproc)}")
deb="$out/tavrino_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "deb.sh: $deb was not made" >&2; exit 1; }
echo "== lintian $deb"
lintian --fail-on error --info "$deb"
echo "built $deb"
