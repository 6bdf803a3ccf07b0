#!/bin/sh
# How well a film's frames carry their depth: the quality benchmark's maps
# and calibration planes (bench/quality) made into one film, once with its
# random-dot texture and once with fresh dots every frame, written as a
# WebM film and as PNG frames; each frame, taken out of either by ffmpeg, is
# decoded back to depth by stereo-quality and scored beside the same frame
# rendered as a still. Prints stereo-quality's table and, for each map, the
# WebM frame's mean error over the still's (goal: at most 1.10).
#   depth.sh STEREO_QUALITY TAVRINO_CONVERT DIR
set -eu
quality=$1 convert_tool=$2 dir=$3
# The tools by their whole names: the work is done in DIR.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
convert_tool=$(absolute "$convert_tool") quality=$(absolute "$quality")
mkdir -p "$dir"
cd "$dir"
"$quality" maps . "${QUALITY_SEED:-12345}" >/dev/null
names="plane0 plane32 plane64 plane96 plane128 plane160 plane192 plane224 plane255
hemisphere boxes ramp ring"
: >list.txt
for n in $names; do echo "$n.pgm" >>list.txt; done

# frames KIND OPTION...: the film KIND (texture or dots) as WebM and PNG
# frames, and its stills, all as grey PNM under KIND/.
frames() {
    kind=$1
    shift
    rm -rf "$kind"
    mkdir -p "$kind/still" "$kind/png" "$kind/webm" "$kind/raw"
    "$convert_tool" --fine --depth 0.4941 "$@" --frames list.txt -o "$kind/film.webm" $texture
    "$convert_tool" --fine --depth 0.4941 "$@" --frames list.txt -o "$kind/raw/f%02d.png" \
        $texture
    ffmpeg -v error -y -i "$kind/film.webm" -pix_fmt gray "$kind/raw/w%02d.pgm"
    ffmpeg -v error -y -i "$kind/raw/f%02d.png" -pix_fmt gray "$kind/raw/p%02d.pgm"
    i=1
    for n in $names; do
        k=$(printf %02d "$i")
        mv "$kind/raw/w$k.pgm" "$kind/webm/$n.pnm"
        mv "$kind/raw/p$k.pgm" "$kind/png/$n.pnm"
        # The still of the same frame: with fresh dots, frame i's seed.
        if [ "$kind" = dots ]; then
            "$convert_tool" --fine --depth 0.4941 --dots=$((i)) --separation 128 \
                -o "$kind/raw/s.png" "$n.pgm"
        else
            "$convert_tool" --fine --depth 0.4941 -o "$kind/raw/s.png" $texture "$n.pgm"
        fi
        ffmpeg -v error -y -i "$kind/raw/s.png" -pix_fmt gray "$kind/raw/s.pgm"
        mv "$kind/raw/s.pgm" "$kind/still/$n.pnm"
        i=$((i + 1))
    done
}

texture=dots.pgm
frames texture
texture=
frames dots --dots=1 --fresh-dots --separation 128

for kind in texture dots; do
    echo "== $kind"
    QUALITY_DIGITS=3 "$quality" score "$kind" still png webm | tee "$kind/score.txt"
done
echo
echo "WebM frame's mean error over the still's (goal: at most 1.10)"
for kind in texture dots; do
    awk -v kind="$kind" '$2 == "still" { s[$1] = $3 } $2 == "webm" { w[$1] = $3 }
        END { for (m in s) printf "%-8s %-11s still %6.3f  webm %6.3f  ratio %.3f\n",
              kind, m, s[m], w[m], w[m] / s[m] }' "$kind/score.txt" | sort -k2
done
