#!/usr/bin/env bash
# texts_agree.sh SOURCE TAVRINO_CONVERT: the places a user reads (README, the
# Help pages, --help, the man pages, the package description and AppStream
# text) say the same about the files the program takes: palette BMPs of 1, 4
# or 8 bits, 16-, 24- and 32-bit ones refused by the window program and read
# by the batch tool; and where there is room, that
# the lists show 8.3 names and are read again at each rebuild of the title
# screen, with the two ImageMagick commands the batch tool's refusals give.
# Besides, the way in for a newcomer: README, --help, both man pages and the
# page's guide all say how to make a stereogram of your own picture, with
# the same command and the page's Studio by its button's name; the README
# says it first.
set -u
src=$1 convert=$2
fail=0
bad() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v man >/dev/null || { echo "skipped: man is missing"; exit 77; }

# flat FILE: the text on one line, shell line continuations joined, runs of
# white space one space.
flat() {
    sed -e ':a' -e '/\\$/{N;s/\\\n//;ba' -e '}' "$1" | tr -s ' \t\n' '   '
}

# The commands as the batch tool gives them in its refusals.
printf 'not a picture' >"$work/in.png"
printf 'BM' >"$work/x.bmp"
(cd "$work" && LC_ALL=C "$convert" in.png x.bmp) 2>"$work/bg.txt"
(cd "$work" && LC_ALL=C "$convert" x.bmp in.png) 2>"$work/depth.txt"
texture=$(sed -n 's/^  \(convert .*\)/\1/p' "$work/bg.txt")
depth=$(sed -n 's/^  \(convert .*\)/\1/p' "$work/depth.txt")
[ -n "$texture" ] && [ -n "$depth" ] || bad "the refusals give no command: $(cat "$work/bg.txt")"

LC_ALL=C "$convert" --help >"$work/help.txt"
for page in tavrino.6 tavrino-convert.1; do
    LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$src/packaging/$page" 2>/dev/null >"$work/$page"
done
cp "$src/README.md" "$work/README.md"
grep -v '^//' "$src/data/help.txt" >"$work/Help"

# Where users look for how to use it: everything.
for t in README.md Help help.txt tavrino.6 tavrino-convert.1; do
    f=$(flat "$work/$t")
    if [ "$t" = Help ]; then
        bits="1, 4 или 8 бит" refused="16-, 24- и 32-бит" names="не длиннее 8.3"
        again="Список читается заново"
    elif [ "$t" = help.txt ] || [ "$t" = tavrino-convert.1 ]; then
        # The batch tool reads colour BMPs (and other kinds) too.
        bits="1, 4 or 8 bits" refused="16, 24 or 32 bits" names="at most 8.3 characters"
        again="again each time"
    else
        bits="1, 4 or 8 bits" refused="16-, 24- and 32-bit" names="at most 8.3 characters"
        again="again each time"
    fi
    for want in "$bits" "$refused" "$names" "$again" "$texture" "$depth"; do
        [[ $f == *"$want"* ]] || bad "$t does not say: $want"
    done
done
# The package's short texts: what is taken and what is refused.
for t in "$src/packaging/debian/control" "$src/packaging/org.tavrino.tavrino.metainfo.xml"; do
    f=$(flat "$t")
    for want in "palette BMP files (1, 4 or 8 bits a pixel, uncompressed or RLE" \
        "16-, 24- and 32-bit files are refused"; do
        [[ $f == *"$want"* ]] || bad "$(basename "$t") does not say: $want"
    done
done
# Nowhere only 8 bits, nor files left unchecked.
for t in README.md Help help.txt tavrino.6 tavrino-convert.1; do
    grep -n -E '8-bit BMP (texture|picture)|8-битн|не проверяет' "$work/$t" &&
        bad "$t speaks of 8-bit files only, or of files not checked"
done
grep -n -E '8-bit BMP (texture|picture)' "$src/packaging/debian/control" \
    "$src/packaging/org.tavrino.tavrino.metainfo.xml" && bad "the package speaks of 8-bit files only"

# The front door: the same heading, command, button and depth rule in each
# place, the guide's English text as the page builds it (its strings joined).
sed -n "/^const GUIDE/,/^};/p" "$src/web/guide.js" | sed -n '/^  en:/,/^  ru:/p' |
    sed -e "s/^ *'//" -e "s/' *+ *$//" -e "s/',\{0,1\} *$//" | tr -d '\n' >"$work/guide.txt"
button=$(sed -n "s/^ *frontStudio: '\(.*\)',$/\1/p" "$src/web/guide.js" | head -n 1)
[ "$button" = "Make a stereogram (Studio)" ] || bad "the page's Studio button says: $button"
grep -q 'id="front-studio">Make a stereogram (Studio)<' "$src/web/index.html" ||
    bad "index.html's Studio button is not \"Make a stereogram (Studio)\""
for t in README.md help.txt tavrino.6 tavrino-convert.1 guide.txt; do
    f=$(flat "$work/$t")
    for want in "Make a stereogram of your own picture" \
        "tavrino-convert --fine -o stereo.png texture.jpg depth.png" \
        '"Make a stereogram (Studio)"' "white near" "PNG or JPEG"; do
        [[ $f == *"$want"* ]] || bad "$t does not say: $want"
    done
done
first=$(grep -m 1 '^## ' "$work/README.md")
[ "$first" = "## Make a stereogram of your own picture" ] ||
    bad "the README's first section is \"$first\""
grep -q '^Make a stereogram of your own picture' "$work/help.txt" ||
    bad "--help does not begin with how to make a stereogram of your own picture"
[ $fail -eq 0 ] && echo "ok: README, Help, --help, the man pages, the guide and the package agree"
exit $fail
