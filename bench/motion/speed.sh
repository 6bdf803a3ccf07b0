#!/bin/sh
# The film's speed: 300 frames of 1280 x 720 (a map 1152 wide beside a
# texture 128 wide) at the default four sub-pixel steps, on two CPUs, written
# as a WebM film, against the same frames rendered as one BMP file each by
# the still tool, with no encoding at all. The two runs take turns, ROUNDS
# times (default 3), so that a busy machine slows both alike; prints each
# time, the medians and their ratio.
#   speed.sh TAVRINO_CONVERT DIR [ROUNDS]
# Needs Python 3 with Pillow (the maps), ImageMagick (the texture), taskset.
set -eu
convert_tool=$1 dir=$2 rounds=${3:-3}
frames=${SPEED_FRAMES:-300}
cpus=${SPEED_CPUS:-0,1}
# The tools by their whole names: the work is done in DIR.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
convert_tool=$(absolute "$convert_tool")
mkdir -p "$dir/maps" "$dir/bmp"
cd "$dir"
# A disc and a ramp that move a little every frame, over a still floor.
/usr/bin/python3 - "$frames" <<'PY'
import sys
from PIL import Image, ImageDraw
n = int(sys.argv[1])
for i in range(n):
    d = Image.new("L", (1152, 720), 30)
    g = ImageDraw.Draw(d)
    g.ellipse((200 + 2 * i, 160, 600 + 2 * i, 560), fill=210)
    g.rectangle((800, 100 + i, 1000, 300 + i), fill=120)
    d.save("maps/map%04d.png" % i)
PY
convert -size 128x720 xc: +noise Random -blur 0x1 -normalize -depth 8 texture.png

film() {
    taskset -c "$cpus" "$convert_tool" --fine --frames 'maps/map%04d.png' --fps 25 \
        -o film.webm texture.png
}
stills() {
    i=0
    while [ "$i" -lt "$frames" ]; do
        n=$(printf %04d "$i")
        taskset -c "$cpus" "$convert_tool" --fine -o "bmp/f$n.bmp" texture.png "maps/map$n.png"
        i=$((i + 1))
    done
}
seconds() {
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

: >times.txt
r=1
while [ "$r" -le "$rounds" ]; do
    a=$(seconds film)
    b=$(seconds stills)
    echo "round $r: webm $a s, bmp $b s"
    echo "$a $b" >>times.txt
    r=$((r + 1))
done
/usr/bin/python3 - <<'PY'
import statistics
rows = [tuple(map(float, l.split())) for l in open("times.txt")]
webm = statistics.median(r[0] for r in rows)
bmp = statistics.median(r[1] for r in rows)
print(f"median: webm {webm:.2f} s, bmp {bmp:.2f} s, ratio {webm / bmp:.2f} (goal: at most 1.5)")
PY
ffprobe -v error -count_frames -select_streams v:0 -show_entries \
    stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 film.webm
