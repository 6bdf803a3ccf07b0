#!/bin/sh
# The hostile pictures of tests/stereo/hostile.py, each run through
# tavrino-convert in the parts that cost most before their refusal: the time
# and the most memory each run took, one line a run.
#
# bench/bombs.sh [TAVRINO_CONVERT]   (default: build/convert/tavrino-convert)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "${1:-$here/build/convert/tavrino-convert}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/tests/stereo/hostile.py" --make "$work" >/dev/null
cd "$work"
printf '%-42s %6s %8s %10s\n' run exit seconds "peak KiB"
while read -r args; do
    rm -f stereo.bmp stereo.png
    # shellcheck disable=SC2086 # the words of a run
    /usr/bin/time -q -o time.txt -f '%x %e %M' "$tool" $args >/dev/null 2>&1 || true
    read -r code secs peak <time.txt
    printf '%-42s %6s %8s %10s\n' "$args" "$code" "$secs" "$peak"
done <<'RUNS'
prog-wide.jpg d.bmp
--fine tex.bmp prog-wide.jpg
real-wide.png d.bmp
--fine real-wide.png d.bmp
arith-wide.jpg d.bmp
--fine tex.bmp arith-wide.jpg
tiny-wide.png d.bmp
--fine tex.bmp tiny-wide.png
bg.bmp tiny-tall.png
prog.jpg d.bmp
bg.bmp arith.jpg
--fine tex.bmp tiny.png
--fine tex.bmp grey-4k.jpg
bg.bmp cut.jpg
bg.bmp broken.jpg
bg.bmp no-end.jpg
RUNS
