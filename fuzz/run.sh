#!/bin/bash
# fuzz/run.sh [SECONDS]: builds the fuzz target with clang in build-fuzz and
# runs it for SECONDS (default 60) on a copy of the committed corpus. Exits
# non-zero when it finds a crash; the input is then left in build-fuzz/.
set -euo pipefail
secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRINO_FUZZ_BUILD:-$root/build-fuzz}
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRINO_FUZZ=ON -DTAVRINO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_stereo >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/fuzz/stereo/corpus" "$work/corpus"
"$build/fuzz/stereo/fuzz_stereo" -max_total_time="$secs" -max_len=16384 -timeout=60 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/" "$work/corpus"
