#!/usr/bin/env bash
# Fills a run folder with the resource files and the sample pictures. The
# folder is the user's: only start.pal, start.bgf and start.hlp are brought up
# to date; a sample is written only where no file of its name is.
set -euo pipefail
build=$1 run=$2
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$run"
for f in start.pal start.bgf start.hlp; do
  cmp -s "$top/data/$f" "$run/$f" || cp "$top/data/$f" "$run/$f"
done
samples="$build/tools/samples/tavrino-samples"
if [ -x "$samples" ]; then "$samples" "$run"; fi
