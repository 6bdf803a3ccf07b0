#!/bin/bash
# Where the wall time of one tavrino-convert --fine job goes: the job of
# run.sh (a 768 x 768 dome over a 128-wide plasma texture, or with WIDE=1 the
# 8192 x 768 one), RUNS times (default 9) under taskset on each CPU list, with
# TAVRINO_PHASES set so that the tool tells when it reached each phase. Prints,
# for each list, the median milliseconds from the start of the run to each
# phase ("main" is the plain tool's main, "main.2" the full tool's) and to the
# end of the process ("exit"), and each phase's share: the median time from
# the phase before.
#   bench/fine_speed/phases.sh TAVRINO_CONVERT [RUNS] [OUTPUT.png|.bmp] [CPU LISTS ...]
# (default output out.png, default CPU lists: 2 2,3 2-5)
set -eu
convert_tool=$(readlink -f "$1") runs=${2:-9} out=${3:-out.png}
shift $(($# < 3 ? $# : 3))
cpus=("$@")
[ ${#cpus[@]} -gt 0 ] || cpus=(2 2,3 2-5)
work=$(mktemp -d /tmp/tavrino-fine-phases-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -seed 7 -size 128x768 plasma:fractal -depth 8 tex.png
if [ "${WIDE:-0}" = 1 ]; then
    convert -size 8192x768 radial-gradient:white-black -depth 8 depth.png
else
    convert -size 768x768 radial-gradient:white-black -depth 8 depth.png
fi
for list in "${cpus[@]}"; do
    : >times
    for ((i = 0; i < runs; i++)); do
        start=${EPOCHREALTIME/./}
        TAVRINO_PHASES=$start taskset -c "$list" "$convert_tool" --fine -o "$out" tex.png \
            depth.png 2>phases || true
        stop=${EPOCHREALTIME/./}
        # One line a run: each phase's name and time, a repeated name numbered.
        awk -v run="$i" -v end="$(((stop - start) / 1000)).$(printf '%03d' $(((stop - start) % 1000)))" '
            $1 == "phase" { n = ++seen[$2]; name = n > 1 ? $2 "." n : $2
                            print run, NR, name, $3 }
            END { print run, 1000, "exit", end }' phases >>times
    done
    echo "== CPUs $list, $runs runs, to $out: median ms since the start, and since the phase before"
    # Phases in the order the first run reached them; medians over the runs.
    awk '
        { t[$3] = t[$3] " " $4; if (!($3 in at)) { at[$3] = $2 + 0; order[++k] = $3 } }
        END {
            # by the line each first came on (exit last)
            for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
                if (at[order[j]] < at[order[i]]) { s = order[i]; order[i] = order[j]; order[j] = s }
            prev = 0
            for (i = 1; i <= k; i++) {
                n = split(t[order[i]], v, " ")
                for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++)
                    if (v[b] + 0 < v[a] + 0) { s = v[a]; v[a] = v[b]; v[b] = s }
                m = v[int((n + 1) / 2)]
                printf "%-12s %9.1f %+9.1f\n", order[i], m, m - prev
                prev = m
            }
        }' times
done
