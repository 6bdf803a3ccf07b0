#!/bin/bash
# tavrino-convert against its floor (bench/floor) on whole jobs, from the
# smallest output to the tallest: each job's inputs are made (a random
# texture, a sphere and a noise depth map), both programs are checked to
# write the same file, and then timed in turn.
#   bench/floor/jobs.sh CONVERT FLOOR [RUNS] [TIMER]
# Without TIMER the two commands run in turn RUNS times (default 30) under
# taskset on CPU ${CPU:-2}, and the median of the pair ratios of wall time is
# printed. With TIMER, each pair is handed to it instead as
#   TIMER 'CONVERT BG DEPTH' 'FLOOR BG DEPTH'
# (a command of your own that times A against B), run in the job's folder.
set -eu
convert=$(readlink -f "$1") floor=$(readlink -f "$2") runs=${3:-30} timer=${4:-}
work=$(mktemp -d /tmp/tavrino-jobs-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# make W H KIND NAME: an 8-bit BMP of the common layout.
make() {
    python3 - "$@" <<'PY'
import math, random, struct, sys
w, h, kind, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
random.seed(w * 7919 + h)
def px(x, y):
    if kind == "sphere":
        dx, dy = (x - w / 2) / (w / 2.5), (y - h / 2) / (h / 2.5)
        r = dx * dx + dy * dy
        return int(255 * math.sqrt(1 - r)) if r < 1 else 0
    return random.randrange(256)
pad = (4 - w % 4) % 4
rows = b"".join(bytes(px(x, y) for x in range(w)) + b"\0" * pad for y in range(h - 1, -1, -1))
pal = b"".join(bytes((i, 255 - i, (i * 7) & 255, 0)) for i in range(256))
off = 1078
head = b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off)
head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
open(name, "wb").write(head + pal + rows)
PY
}

# ratio A B: the median of RUNS pair ratios of wall time, A over B.
ratio() {
    local i t0 t1 t2 list=()
    "$SHELL" -c "$1" >/dev/null 2>&1 && "$SHELL" -c "$2" >/dev/null 2>&1 # warm up
    for ((i = 0; i < runs; i++)); do
        t0=$EPOCHREALTIME
        taskset -c "${CPU:-2}" $1 >/dev/null 2>&1
        t1=$EPOCHREALTIME
        taskset -c "${CPU:-2}" $2 >/dev/null 2>&1
        t2=$EPOCHREALTIME
        list+=("$(echo "($t1 - $t0) / ($t2 - $t1)" | bc -l)")
    done
    printf '%s\n' "${list[@]}" | sort -g | awk '{v[NR] = $1} END {printf "%.3f\n", v[int((NR + 1) / 2)]}'
}

printf '%-22s %-7s %s\n' job depth "convert / floor"
for job in 128x64:128 256x256:128 512x512:256 768x768:256 768x2048:256 768x4096:256; do
    size=${job%:*} bgw=${job#*:} w=${size%x*} h=${size#*x}
    make "$bgw" "$h" noise bg.bmp
    for kind in sphere noise; do
        make "$w" "$h" "$kind" depth.bmp
        "$convert" bg.bmp depth.bmp && mv stereo.bmp want.bmp
        "$floor" bg.bmp depth.bmp && cmp -s stereo.bmp want.bmp || {
            echo "$job $kind: the floor wrote another file" >&2
            exit 1
        }
        a="$convert bg.bmp depth.bmp" b="$floor bg.bmp depth.bmp"
        out=$(if [ -n "$timer" ]; then $timer "$a" "$b"; else ratio "$a" "$b"; fi)
        printf '%-22s %-7s %s\n' "${bgw}+$w x $h" "$kind" "$out"
    done
done
