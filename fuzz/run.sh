#!/bin/bash
# fuzz/run.sh [SECONDS]: builds the fuzz targets with clang in build-fuzz and
# runs them one after the other on copies of their committed corpora, sharing
# SECONDS (default 60) between them. Exits non-zero when one finds a crash;
# the input is then left in build-fuzz/.
set -euo pipefail
secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRINO_FUZZ_BUILD:-$root/build-fuzz}
targets=(stereo image fine video frames stl ply obj gltf) # fuzz/NAME/ holds fuzz_NAME and its corpus
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRINO_FUZZ=ON -DTAVRINO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
each=$(( secs / ${#targets[@]} > 0 ? secs / ${#targets[@]} : 1 ))
for t in "${targets[@]}"; do
  cp -r "$root/fuzz/$t/corpus" "$work/$t"
  "$build/fuzz/$t/fuzz_$t" -max_total_time="$each" -max_len=16384 -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/" "$work/$t"
done
