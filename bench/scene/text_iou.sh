#!/bin/sh
# How well words come through a stereogram: each word is drawn with --text
# over the quality benchmark's random dots, decoded back to depth by its
# decoder (stereo-quality show), and the decoded surface is held against the
# letters of the map used (--save-depth): the IoU of the two masks, over the
# pixels both eyes see.
#   text_iou.sh STEREO_QUALITY TAVRINO_CONVERT DIR [WORD ...]
# (TEXT_OPTIONS="--bevel 0": other options for the words.)
set -eu
quality=$1 convert=$2 dir=$3
shift 3
[ $# -gt 0 ] || set -- Tavrino Стерео
mkdir -p "$dir/fine"
cd "$dir"
"$quality" maps . "${QUALITY_SEED:-12345}" >/dev/null
# The decoder's calibration: flat planes through the same fine mode.
for plane in plane*.pgm; do
    "$convert" --fine --depth 0.4941 -o "fine/${plane%.pgm}.bmp" dots.pgm "$plane"
    bmptopnm -quiet "fine/${plane%.pgm}.bmp" >"fine/${plane%.pgm}.pnm"
done
n=0
for word in "$@"; do
    n=$((n + 1))
    "$convert" --text "$word" ${TEXT_OPTIONS:-} --size 768x576 --save-depth "word$n.png" --depth 0.4941 \
        -o "fine/word$n.bmp" dots.pgm
    bmptopnm -quiet "fine/word$n.bmp" >"fine/word$n.pnm"
    "$quality" show fine "word$n" "decoded$n.pgm"
    pngtopam "word$n.png" | pamdepth 255 | pamtopnm >"mask$n.pgm"
    python3 - "$word" "mask$n.pgm" "decoded$n.pgm" <<'PY'
import sys

def pgm(name):
    d = open(name, "rb").read()
    magic, w, h, maxval, rest = d.split(maxsplit=4)
    return int(w), int(h), rest

word, (mw, mh, m), (dw, dh, d) = sys.argv[1], pgm(sys.argv[2]), pgm(sys.argv[3])
# Pixels one eye cannot see carry no depth in any stereogram: they stay out,
# as in the quality benchmark's own score (its hidden(), for separations 86
# to 128).
TEX_W, NEAR_SEP = 128, 86
r = NEAR_SEP / TEX_W
mu = (2 - 2 * r) / (2 - r)
hidden = bytearray(mw * mh)
for y in range(mh):
    row = m[y * mw:(y + 1) * mw]
    for x in range(mw):
        z = row[x] / 255
        climb = (2 - mu * z) / (mu * TEX_W)
        t = 1
        while z + t * climb <= 1:
            zt = z + t * climb
            a, b = x - t, x + t
            if (a >= 0 and row[a] / 255 >= zt) or (b < mw and row[b] / 255 >= zt):
                hidden[y * mw + x] = 1
                break
            t += 1
# Map column x is picture column x + the texture's half width; the decoder's
# surface is what stands over the far plane by its echo level; the border
# where its window does not fit stays out, as in its own score.
margin = 8
best = 0
for shift in range((dw - mw) // 2 - 3, (dw - mw) // 2 + 4):
    both = either = 0
    for y in range(margin, mh - margin):
        for x in range(margin, mw - margin):
            if hidden[y * mw + x]:
                continue
            a = m[y * mw + x] > 0
            b = d[y * dw + x + shift] > 24
            both += a and b
            either += a or b
    best = max(best, both / either)
print(f"{word}: IoU {best:.3f}")
PY
done
