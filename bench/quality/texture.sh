#!/bin/sh
# The texture-fidelity benchmark: smooth textures (a grey sine, colour noise,
# soft cells) over a ramp, a hemisphere and a torus, through the fine mode
# and netpbm's pamstereogram at the same separations (86 to 128, as in
# run.sh), and how faithfully each picture shows its texture.
#   texture.sh STEREO_QUALITY TAVRINO_CONVERT DIR [FINE_OPTION ...]
# FINE_NAME=NAME puts the fine mode's pictures in DIR/NAME instead of
# DIR/fine, so that another build can join the table; every generator folder
# in DIR is scored.
set -eu
quality=$1 convert=$2 dir=$3
shift 3
fine=${FINE_NAME:-fine}
mkdir -p "$dir/$fine" "$dir/pamstereogram"
cd "$dir"
"$quality" textures .
for tex in sine noise cells; do
    for map in ramp hemisphere ring; do
        "$convert" --fine --depth 0.4941 "$@" -o "$fine/$tex-$map.bmp" "$tex.ppm" "$map.pgm"
        bmptopnm -quiet "$fine/$tex-$map.bmp" >"$fine/$tex-$map.pnm"
        if [ ! -s "pamstereogram/$tex-$map.pnm" ]; then
            pnmpad -quiet -black -left=64 -right=64 "$map.pgm" >"pamstereogram/$map.pgm"
            pamstereogram -quiet -patfile="$tex.ppm" -planes=86,128 "pamstereogram/$map.pgm" |
                pamtopnm -quiet >"pamstereogram/$tex-$map.pnm"
        fi
    done
done
gens=$(for d in */; do [ -e "$d/sine-ramp.pnm" ] && echo "${d%/}"; done)
"$quality" fidelity . $gens
