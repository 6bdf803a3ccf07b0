#!/bin/sh
# The quality benchmark: the same maps and random-dot texture through the
# classic mode, the fine mode and netpbm's pamstereogram, decoded back to
# depth and scored.
#   run.sh STEREO_QUALITY TAVRINO_CONVERT DIR [FINE_OPTION ...]
# (QUALITY_SEED=N: another random-dot texture. QUALITY_TEXTURE=noise, sine or
# cells: one of texture.sh's smooth textures instead of the dots, for the
# fine mode and pamstereogram only. QUALITY_WIDTH=W: textures W pixels wide
# instead of 128, for the fine mode and pamstereogram only, as the classic
# mode takes 128 to 256.)
# The separations run from 86 (depth 255) to 128 (depth 0) in all three: the
# classic mode's own range, --depth 0.4941 in the fine mode, -planes=86,128 in
# pamstereogram, whose map is padded by half a texture width on either side so
# that its picture is as wide as ours; with another width, in the same ratio.
set -eu
quality=$1 convert=$2 dir=$3
shift 3
mkdir -p "$dir/classic" "$dir/fine" "$dir/pamstereogram"
cd "$dir"
# maps prints the map's width and height, the texture's width and the near
# separation.
sizes=$("$quality" maps . "${QUALITY_SEED:-12345}")
width=$(echo "$sizes" | cut -d' ' -f3)
near=$(echo "$sizes" | cut -d' ' -f4)
classic=yes
if [ -n "${QUALITY_TEXTURE:-}" ] || [ "$width" != 128 ]; then classic=; fi
texture=dots.pgm
if [ -n "${QUALITY_TEXTURE:-}" ]; then
    "$quality" textures .
    texture=$QUALITY_TEXTURE.ppm
fi
for map in *.pgm; do
    name=${map%.pgm}
    [ "$name" = dots ] && continue
    if [ -n "$classic" ]; then
        "$convert" -o "classic/$name.bmp" dots.bmp "$name.bmp"
        bmptopnm -quiet "classic/$name.bmp" >"classic/$name.pnm"
    fi
    "$convert" --fine --depth 0.4941 "$@" -o "fine/$name.bmp" "$texture" "$map"
    bmptopnm -quiet "fine/$name.bmp" >"fine/$name.pnm"
    pnmpad -quiet -black -left=$((width / 2)) -right=$((width - width / 2)) "$map" \
        >"pamstereogram/$name.pgm"
    pamstereogram -quiet -patfile="$texture" -planes="$near,$width" "pamstereogram/$name.pgm" |
        pamtopnm -quiet >"pamstereogram/$name.pnm"
done
if [ -n "$classic" ]; then
    "$quality" score . classic fine pamstereogram
else
    "$quality" score . fine pamstereogram
fi
