#!/bin/sh
# The reveal benchmark: the quality benchmark's maps drawn by the fine mode
# (random dots, and a texture) and by netpbm's pamstereogram, revealed again
# by the batch tool's decoder; prints for each the share of the pixels both
# eyes see whose separation is within 2 px of the true one, and the time.
#   reveal.sh STEREO_QUALITY TAVRINO_CONVERT DIR
set -eu
quality=$1 convert=$2 dir=$3
mkdir -p "$dir/fine" "$dir/fine-texture" "$dir/pamstereogram"
cd "$dir"
"$quality" maps . "${QUALITY_SEED:-12345}" >/dev/null
# A texture with shapes as well as grain: smooth noise, coloured.
convert -size 128x768 xc: +noise Random -blur 0x1.5 -normalize -depth 8 texture.ppm
for map in *.pgm; do
    name=${map%.pgm}
    [ "$name" = dots ] && continue
    "$convert" --fine --depth 0.4941 -o "fine/$name.bmp" dots.pgm "$map"
    bmptopnm -quiet "fine/$name.bmp" >"fine/$name.pnm"
    "$convert" --fine --depth 0.4941 -o "fine-texture/$name.bmp" texture.ppm "$map"
    bmptopnm -quiet "fine-texture/$name.bmp" >"fine-texture/$name.pnm"
    pnmpad -quiet -black -left=64 -right=64 "$map" >"pamstereogram/$name.pgm"
    pamstereogram -quiet -patfile=dots.pgm -planes=86,128 "pamstereogram/$name.pgm" |
        pamtopnm -quiet >"pamstereogram/$name.pnm"
done
"$quality" reveal . fine fine-texture pamstereogram
