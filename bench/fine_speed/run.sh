#!/bin/bash
# tavrino-convert --fine beside netpbm's pamstereogram on the same inputs:
# a 768 x 768 dome over a 128-wide plasma texture at the default x4, to PNG,
# to BMP, and to BMP from the very PPM and PGM files that pamstereogram reads
# (it reads no PNG), and pamstereogram writing PPM; and an 8192 x 768 dome to
# PNG for the threads' share. The commands run in turn, RUNS times each (default 15),
# under taskset on each CPU list (the wide job's lists in turn too); the
# median wall time of each is printed, with the output sizes, and how many
# processors the PNG job kept busy (median of its runs).
#   bench/fine_speed/run.sh TAVRINO_CONVERT [RUNS] [CPU LISTS ...]
# (default CPU lists: 2 2,3 2-5)
set -eu
convert_tool=$(readlink -f "$1") runs=${2:-15}
shift $(($# < 2 ? $# : 2))
cpus=("$@")
[ ${#cpus[@]} -gt 0 ] || cpus=(2 2,3 2-5)
work=$(mktemp -d /tmp/tavrino-fine-speed-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -seed 7 -size 128x768 plasma:fractal -depth 8 tex.png
convert tex.png tex.ppm
convert -size 768x768 radial-gradient:white-black -depth 8 depth.png
convert depth.png depth.pgm
convert -size 8192x768 radial-gradient:white-black -depth 8 wide.png

# median CPUS COMMAND...: the median wall time of RUNS runs, in ms.
# run_all CPUS NAME...: each job RUNS times, in turn; times[NAME] their wall
# times in ms, used[NAME] the processors each run kept busy (its user and
# system time over its wall time, as bash's time tells them).
declare -A times used
TIMEFORMAT='%3R %3U %3S'
run_all() {
    local list=$1 i name r
    shift
    for name in "$@"; do times[$name]="" used[$name]=""; done
    for ((i = 0; i < runs; i++)); do
        for name in "$@"; do
            r=$({ time taskset -c "$list" sh -c "${jobs[$name]}" >/dev/null 2>&1; } 2>&1)
            times[$name]+="$(awk '{printf "%.1f", $1 * 1000}' <<<"$r") "
            used[$name]+="$(awk '{printf "%.2f", ($1 > 0) ? ($2 + $3) / $1 : 0}' <<<"$r") "
        done
    done
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)]}'; }

declare -A jobs=(
    [png]="'$convert_tool' --fine -o out.png tex.png depth.png"
    [bmp]="'$convert_tool' --fine -o out.bmp tex.png depth.png"
    [pnm]="'$convert_tool' --fine -o pnm-out.bmp tex.ppm depth.pgm"
    [peer]="pamstereogram -quiet -patfile=tex.ppm depth.pgm >out.ppm"
    [wide]="'$convert_tool' --fine -o wide-out.png tex.png wide.png"
)
printf '%-8s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n' cpus png_ms bmp_ms pnm_ms peer_ms png/bmp \
    png/peer bmp/peer pnm/peer png_cpus
for list in "${cpus[@]}"; do
    run_all "$list" png bmp pnm peer
    p=$(median "${times[png]}") b=$(median "${times[bmp]}") m=$(median "${times[pnm]}")
    q=$(median "${times[peer]}")
    printf '%-8s %9s %9s %9s %9s %9.2f %9.2f %9.2f %9.2f %9s\n' "$list" "$p" "$b" "$m" "$q" \
        "$(echo "$p / $b" | bc -l)" "$(echo "$p / $q" | bc -l)" "$(echo "$b / $q" | bc -l)" \
        "$(echo "$m / $q" | bc -l)" "$(median "${used[png]}")"
done
echo "sizes: PNG $(stat -c %s out.png), BMP $(stat -c %s out.bmp), PPM $(stat -c %s out.ppm)"
# The wide job on every CPU list in turn, round after round, so that a load
# that comes and goes on the machine weighs on each list alike.
declare -A wide
for ((i = 0; i < runs; i++)); do
    for list in "${cpus[@]}"; do
        r=$({ time taskset -c "$list" sh -c "${jobs[wide]}" >/dev/null 2>&1; } 2>&1)
        wide[$list]+="$(awk '{printf "%.1f", $1 * 1000}' <<<"$r") "
    done
done
first=""
for list in "${cpus[@]}"; do
    w=$(median "${wide[$list]}")
    n=$(taskset -c "$list" nproc)
    [ -n "$first" ] || first=$w
    printf '8192 x 768 on %-8s %9s ms, thread efficiency %.0f%%\n' "$list" "$w" \
        "$(echo "100 * $first / ($n * $w)" | bc -l)"
done
